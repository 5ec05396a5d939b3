// A data channel is asked for only right before the command that uses it:
// vsftpd with TLS forced closes a channel left unused in a way that looks
// like the next listing's failure, and a server that holds every command
// until the data connection comes (as Twisted's does) would wait for ever.
// Both tree roads (the open connection and a session of their own) against
// the real servers, bent so.

#include "TreeFixtures.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>

using namespace testsupport;
using namespace treetest;

namespace {

// A tree whose walk meets folders with no file of their own: one empty, one
// holding only folders, one of them empty too.
void makeSparseTree(const QString& root, const QByteArray& top)
{
    makeFile(root, top + "/a.txt", randomBytes(3000, 1));
    makeFolder(root, top + "/Empty");
    makeFolder(root, top + "/OnlyFolders/Inner/Deeper");
    makeFile(root, top + "/OnlyFolders/Inner/b.bin", randomBytes(70000, 2));
    makeFolder(root, top + "/OnlyFolders/AlsoEmpty");
    makeFile(root, top + "/z.txt", "z");
}

// The tree download of /R by both roads; each result is compared with the
// server's tree and each transcript checked for an unused channel.
void downloadBothRoads(SessionClient<>& open, SessionClient<>& own, const Snapshot& want)
{
    for (const bool ownSession : {false, true}) {
        SCOPED_TRACE(ownSession ? "own session" : "open connection");
        SessionClient<>& t = ownSession ? own : open;
        const QString local = serverRoot("channels-local");
        t.clear();
        ASSERT_TRUE(t.run([&](FTPSessionClass& s) {
            s.SetServerDirectoryPathName("/R");
            s.SetLocalDirectoryPathName(local + "/");
            ownSession ? s.StartGetDir() : s.GetDir();
        })) << t.lastError().toStdString();
        EXPECT_TRUE(below(snapshot(local), "R/") == want) << diff(want, below(snapshot(local), "R/")).toStdString();
        EXPECT_EQ(unusedChannel(t.commands()), "") << t.commands().join('|').toStdString();
    }
}

}  // namespace

TEST(DataChannels, TlsForcedTreeWalksAreWholeOnBothRoads)
{
    const QString root = serverRoot("channels-tls");
    makeSparseTree(root, "R");
    const Snapshot want = below(snapshot(root), "R/");
    makeFolder(root, "up/open");
    makeFolder(root, "up/own");
    openForWriting(root, "up");
    for (const bool reuse : {false, true}) {
        SCOPED_TRACE(reuse ? "TLS session reuse required" : "TLS session reuse not required");
        FtpServer server(FtpServer::Kind::Vsftpd, root, tlsForcedOptions(reuse));
        ASSERT_TRUE(server.started()) << server.failure().toStdString();
        SessionClient<> open(server.port());
        SessionClient<> own(server.port());
        for (SessionClient<>* t : {&open, &own})
            requireTls(*t->session);
        ASSERT_TRUE(open.logon()) << open.why();
        downloadBothRoads(open, own, want);
        // And the tree back up, into a folder of each road's own.
        const QString local = serverRoot("channels-tls-up");
        makeSparseTree(local, "T");
        for (const bool ownSession : {false, true}) {
            SCOPED_TRACE(ownSession ? "upload, own session" : "upload, open connection");
            SessionClient<>& t = ownSession ? own : open;
            const QString dir = ownSession ? "/up/own" : "/up/open";
            if (!ownSession) {
                ASSERT_TRUE(t.cwd(dir)) << t.why();
            }
            t.clear();
            ASSERT_TRUE(t.run([&](FTPSessionClass& s) {
                s.SetServerDirectoryPathName(dir);
                s.SetLocalDirectoryPathName(local + "/T/");
                ownSession ? s.StartPutDir() : s.PutDir();
            })) << t.why();
            const Snapshot sent = below(snapshot(local), "T/");
            const QByteArray at = dir.mid(1).toUtf8() + "/";
            EXPECT_TRUE(below(snapshot(root), at) == sent) << diff(sent, below(snapshot(root), at)).toStdString();
            EXPECT_EQ(unusedChannel(t.commands()), "") << t.commands().join('|').toStdString();
        }
        for (const char* dir : {"up/open", "up/own"}) {
            removeTree(root + "/" + dir);
            makeFolder(root, dir);
        }
        openForWriting(root, "up");
    }
}

// The server holds CWD, MKD and the rest until a data connection comes after
// PASV: a walk that asked for a channel it did not use would wait until its
// time-out.
TEST(DataChannels, AServerThatHoldsCommandsUntilTheDataConnectionGetsEveryTree)
{
    const QString local = serverRoot("hold-local");
    makeSparseTree(local, "T");
    const Snapshot tree = below(snapshot(local), "T/");
    const QString root = serverRoot("hold-srv");
    makeFolder(root, "up/open");
    openForWriting(root, "up");
    FtpServer::Options options;
    options.writable = true;
    options.holdUntilData = true;
    FtpServer server(FtpServer::Kind::Pyftpdlib, root, options);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();

    // Up, on the open connection and in a session of its own.
    SessionClient<> open(server.port());
    ASSERT_TRUE(open.logon()) << open.why();
    for (const bool ownSession : {false, true}) {
        SCOPED_TRACE(ownSession ? "upload, own session" : "upload, open connection");
        const QByteArray dir = ownSession ? "own" : "open";
        SessionClient<> own(server.port());
        SessionClient<>& t = ownSession ? own : open;
        if (!ownSession) {
            ASSERT_TRUE(t.cwd("/up/" + dir));
        }
        t.clear();
        ASSERT_TRUE(t.run([&](FTPSessionClass& s) {
            s.SetServerDirectoryPathName("/up/" + dir);
            s.SetLocalDirectoryPathName(local + "/T/");
            ownSession ? s.StartPutDir() : s.PutDir();
        })) << t.lastError().toStdString();
        EXPECT_TRUE(below(snapshot(root), "up/" + dir + "/") == tree)
            << diff(tree, below(snapshot(root), "up/" + dir + "/")).toStdString();
        EXPECT_EQ(unusedChannel(t.commands()), "") << t.commands().join('|').toStdString();
    }

    // Down again, by both roads.
    makeSparseTree(root, "R");
    SessionClient<> own(server.port());
    downloadBothRoads(open, own, below(snapshot(root), "R/"));
}

// The control connection lost while a file still comes: the operation ends
// at once with the reason, not when the data has ended and the time-out run
// out, and no part of the file is left. A relay between the session and a
// real server cuts the control connection alone; the data goes on.
TEST(ControlLoss, AResetOrCloseMidDownloadEndsAtOnceWithItsReasonAndNoFile)
{
    const QString root = serverRoot("cut-srv");
    makeFile(root, "R/slow.bin", randomBytes(1'000'000, 5));
    FtpServer::Options options;
    options.throttle = 25000;  // bytes a second: the data alone takes 40 s
    FtpServer server(FtpServer::Kind::Pyftpdlib, root, options);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    for (const bool reset : {true, false}) {
        for (const bool tree : {false, true}) {
            SCOPED_TRACE(std::string(reset ? "reset" : "closed") + (tree ? ", tree download" : ", file download"));
            ControlRelay relay(server.port());
            // A time-out longer than the data: only the control connection's
            // loss can end the operation early.
            SessionClient<> t(relay.port(), std::chrono::seconds(60));
            const QString local = serverRoot("cut-local");
            Globals::FTPDone = Globals::FTPError = false;
            t.session->SetLocalDirectoryPathName(local + "/");
            t.session->SetServerDirectoryPathName("/R");
            if (tree) {
                t.session->StartGetDir();
            } else {
                t.session->AddFileName("slow.bin");
                t.session->StartGetFile();
            }
            // Once the server has begun to send the file.
            const auto sending = [&] {
                const QStringList& r = t.status->responses;
                const qsizetype asked = r.indexOf(QRegularExpression("RETR .*slow.*"));
                return asked >= 0 && r.indexOf(QRegularExpression("1(25|50) .*"), asked) > asked;
            };
            ASSERT_TRUE(waitUntil(sending, std::chrono::seconds(30))) << t.why();
            QElapsedTimer sinceCut;
            sinceCut.start();
            relay.cut(reset);
            ASSERT_TRUE(waitUntil([] { return Globals::FTPDone || Globals::FTPError; }, std::chrono::seconds(30)));
            // Generous for a loaded machine, and still far short of the 40 s
            // the data would take.
            EXPECT_LT(sinceCut.elapsed(), 20000);
            EXPECT_TRUE(Globals::FTPError);
            // A reset reads as the peer's close: the system gives no more.
            EXPECT_TRUE(t.lastError().contains("closed the connection")) << t.why();
            EXPECT_FALSE(below(snapshot(local), "").keys().join('|').contains("slow"))
                << below(snapshot(local), "").keys().join('|').toStdString();
        }
    }
}
