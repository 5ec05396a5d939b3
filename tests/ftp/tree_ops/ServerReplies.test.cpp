// What a server's replies tell a tree walk beyond the listing itself, against
// pyftpdlib bent to answer as other servers do: UTF8 among its features but
// "OPTS UTF8 ON" turned down (Pure-FTPd 504, ProFTPD 451) still means UTF-8
// names; a listing whose final reply says it was cut short ("226 Output
// truncated to N matches", as Pure-FTPd ends one past its cap) is no whole
// folder; and a server that refuses "LIST -a" and hides dot files from its
// plain LIST is asked NLST for them, and the log says the walk listed plainly.

#include "TreeFixtures.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace testsupport;
using namespace treetest;

namespace {

const QString kListedPlainly = QStringLiteral(
    "The server refused \"LIST -a\", so its folders were listed plainly: names it hides from a plain listing may be "
    "missing.");

}  // namespace

TEST(ServerReplies, Utf8NamesGoBothWaysWhereOptsUtf8IsTurnedDown)
{
    // Accented, CJK and plain names, in files and folders.
    const QString local = serverRoot("utf8-local");
    const QByteArray names[] = {"\xc3\xbcn\xc3\xaf-9.txt",                                // ünï-9.txt
                                "caf\xc3\xa9/x.txt",                                      // café/x.txt
                                "\xe6\x97\xa5\xe6\x9c\xac/\xe6\x96\x87\xe6\x9b\xb8.bin",  // 日本/文書.bin
                                "\xed\x95\x9c\xea\xb8\x80.txt",                           // 한글.txt
                                "plain.txt",
                                "sub/plain-too.txt"};
    int seed = 0;
    for (const QByteArray& name : names)
        makeFile(local, "T/" + name, randomBytes(1000 + 700 * seed, quint32(seed + 1))), ++seed;
    const Snapshot sent = below(snapshot(local), "T/");
    for (const char* reply : {"504 Unknown command", "451 Unable to handle command"}) {
        const QString root = serverRoot("utf8-srv");
        FtpServer::Options options;
        options.writable = true;
        options.optsUtf8Reply = QString::fromLatin1(reply);
        FtpServer server(FtpServer::Kind::Pyftpdlib, root, options);
        ASSERT_TRUE(server.started()) << server.failure().toStdString();
        for (const bool passive : {true, false}) {
            SCOPED_TRACE(std::string(reply) + (passive ? ", passive" : ", active"));
            const QByteArray dir = passive ? "pasv" : "port";
            SessionClient<> up(server.port());
            if (!passive)
                activeMode(*up.session);
            ASSERT_TRUE(up.run([&](FTPSessionClass& s) {
                s.SetServerDirectoryPathName("/" + dir);
                s.SetLocalDirectoryPathName(local + "/T/");
                s.StartPutDir();
            })) << up.why();
            EXPECT_TRUE(up.status->responses.contains(QString::fromLatin1(reply)));
            EXPECT_EQ(up.session->ServerTextEncoding, ftp::ServerEncoding::Utf8);
            EXPECT_TRUE(below(snapshot(root), dir + "/") == sent)
                << diff(sent, below(snapshot(root), dir + "/")).toStdString();

            const QString back = freshFolder("utf8-back");
            SessionClient<> down(server.port());
            if (!passive)
                activeMode(*down.session);
            ASSERT_TRUE(down.run([&](FTPSessionClass& s) {
                s.SetServerDirectoryPathName("/" + dir);
                s.SetLocalDirectoryPathName(back + "/");
                s.StartGetDir();
            })) << down.why();
            EXPECT_TRUE(down.status->skipped.isEmpty()) << down.status->skipped.join('|').toStdString();
            EXPECT_TRUE(below(snapshot(back), dir + "/") == sent)
                << diff(sent, below(snapshot(back), dir + "/")).toStdString();
        }
    }
}

// Cut at five names, the folder's other entries are missing: the download
// ends incomplete, naming the server's reply in the log, and the deletion
// deletes what it saw but leaves the folder (its RMD could only fail).
TEST(ServerReplies, AListingTheServerCutShortMakesTheWalkIncomplete)
{
    const QString root = serverRoot("cut-srv");
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"})
        makeFile(root, QByteArray("R/") + name, QByteArray("file ") + name);
    makeFile(root, "R/S/x", "in S");
    FtpServer::Options options;
    options.writable = true;
    options.listLimit = 5;
    FtpServer server(FtpServer::Kind::Pyftpdlib, root, options);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    // The five names the server gives: sorted, "S" before the letters.
    const Snapshot shown = {{"S", "<dir>"},  {"S/x", "in S"}, {"a", "file a"},
                            {"b", "file b"}, {"c", "file c"}, {"d", "file d"}};
    const QString cutLine = "Skipped (the server cut its listing of /R short): 226 Output truncated to 5 matches";
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        StatusRecorder log(false);
        const QString local = freshFolder("cut-local");
        SessionClient<> t(server.port());
        if (!passive)
            activeMode(*t.session);
        ASSERT_TRUE(t.logon()) << t.why();
        EXPECT_FALSE(t.run([&](FTPSessionClass& s) {
            s.SetServerDirectoryPathName("/R");
            s.SetLocalDirectoryPathName(local + "/");
            s.GetDir();
        }));
        EXPECT_EQ(t.lastError(), "Error: Directory transfer incomplete: 1 item skipped; see the log.");
        EXPECT_EQ(t.status->skipped, QStringList{cutLine});
        EXPECT_TRUE(log.contains(cutLine)) << log.joined().toStdString();
        EXPECT_TRUE(below(snapshot(local), "R/") == shown) << diff(shown, below(snapshot(local), "R/")).toStdString();
    }

    SessionClient<> t(server.port());
    EXPECT_FALSE(t.run([&](FTPSessionClass& s) {
        s.SetServerDirectoryPathName("/R");
        s.StartDeleteDir();
    }));
    EXPECT_EQ(t.lastError(), "Error: Directory deletion incomplete: 1 item skipped; see the log.");
    EXPECT_EQ(t.status->skipped, QStringList{cutLine});
    EXPECT_FALSE(t.commands().contains("RMD /R")) << t.commands().join('|').toStdString();
    const Snapshot left = {{"R", "<dir>"}, {"R/e", "file e"}, {"R/f", "file f"}, {"R/g", "file g"}, {"R/h", "file h"}};
    EXPECT_TRUE(snapshot(root) == left) << diff(left, snapshot(root)).toStdString();
}

// A server that refuses "LIST -a" and hides dot names from plain LIST: NLST
// brings them, so the tree comes whole, and the log says once that the walk
// listed plainly. Where NLST hides them too the walk can't know; the same
// line is all it can say. A dot folder NLST shows is no file: its RETR is
// refused, and it is left out with a line of its own.
TEST(ServerReplies, APlainListingIsCompletedByTheNameList)
{
    const QString root = serverRoot("dots-srv");
    makeFile(root, "R/a", "alpha");
    makeFile(root, "R/.env", "dot file");
    makeFile(root, "R/S/b", randomBytes(70000, 7));
    makeFile(root, "R/S/.hidden", "hidden below");
    const Snapshot whole = below(snapshot(root), "R/");
    Snapshot plain = whole;
    plain.remove(".env");
    plain.remove("S/.hidden");
    for (const bool namesHideDots : {false, true}) {
        FtpServer::Options options;
        options.refuseListOptions = 500;
        options.listHidesDots = true;
        options.nameListHidesDots = namesHideDots;
        FtpServer server(FtpServer::Kind::Pyftpdlib, root, options);
        ASSERT_TRUE(server.started()) << server.failure().toStdString();
        for (const bool passive : {true, false}) {
            SCOPED_TRACE(std::string(namesHideDots ? "NLST hides dots" : "NLST shows dots") +
                         (passive ? ", passive" : ", active"));
            StatusRecorder log(false);
            const QString local = freshFolder("dots-local");
            SessionClient<> t(server.port());
            if (!passive)
                activeMode(*t.session);
            ASSERT_TRUE(t.run([&](FTPSessionClass& s) {
                s.SetServerDirectoryPathName("/R");
                s.SetLocalDirectoryPathName(local + "/");
                s.StartGetDir();
            })) << t.why();
            const Snapshot& want = namesHideDots ? plain : whole;
            EXPECT_TRUE(below(snapshot(local), "R/") == want) << diff(want, below(snapshot(local), "R/")).toStdString();
            EXPECT_EQ(log.count(kListedPlainly), 1) << log.joined().toStdString();
            EXPECT_EQ(t.commands().count("NLST"), 2) << t.commands().join('|').toStdString();
        }
    }

    // A dot folder, shown by NLST alone.
    makeFile(root, "R/.git/config", "a folder");
    FtpServer::Options options;
    options.refuseListOptions = 550;
    options.listHidesDots = true;
    FtpServer server(FtpServer::Kind::Pyftpdlib, root, options);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    const QString local = freshFolder("dots-folder");
    SessionClient<> t(server.port());
    EXPECT_FALSE(t.run([&](FTPSessionClass& s) {
        s.SetServerDirectoryPathName("/R");
        s.SetLocalDirectoryPathName(local + "/");
        s.StartGetDir();
    }));
    EXPECT_EQ(t.lastError(), "Error: Directory transfer incomplete: 1 item skipped; see the log.");
    ASSERT_EQ(t.status->skipped.size(), 1);
    EXPECT_TRUE(t.status->skipped[0].startsWith("Skipped (shown only by the name list, and refused: 550"))
        << t.status->skipped[0].toStdString();
    EXPECT_TRUE(t.status->skipped[0].endsWith("): /R/.git")) << t.status->skipped[0].toStdString();
    EXPECT_TRUE(below(snapshot(local), "R/") == whole) << diff(whole, below(snapshot(local), "R/")).toStdString();
}

// The deletion takes the names NLST adds too: the whole tree goes, hidden
// files included; a dot folder it can't delete as a file is left, with the
// folders that hold it, and the end says so.
TEST(ServerReplies, ADeletionFromPlainListingsTakesWhatTheNameListShows)
{
    for (const bool dotFolder : {false, true}) {
        SCOPED_TRACE(dotFolder ? "with a dot folder" : "dot files only");
        const QString root = serverRoot("dots-del");
        makeFile(root, "x/T/a", "a");
        makeFile(root, "x/T/.hidden", "h");
        makeFile(root, "x/T/S/.env", "e");
        makeFile(root, "x/T/S/U/c", "ccc");
        if (dotFolder)
            makeFile(root, "x/T/S/.cache/d", "d");
        makeFile(root, "x/keep", "outside");
        FtpServer::Options options;
        options.writable = true;
        options.refuseListOptions = 500;
        options.listHidesDots = true;
        FtpServer server(FtpServer::Kind::Pyftpdlib, root, options);
        ASSERT_TRUE(server.started()) << server.failure().toStdString();
        StatusRecorder log(false);
        SessionClient<> t(server.port());
        const bool whole = t.run([&](FTPSessionClass& s) {
            s.SetServerDirectoryPathName("/x/T");
            s.StartDeleteDir();
        });
        EXPECT_EQ(log.count(kListedPlainly), 1) << log.joined().toStdString();
        Snapshot want = {{"x", "<dir>"}, {"x/keep", "outside"}};
        if (!dotFolder) {
            EXPECT_TRUE(whole) << t.why();
        } else {
            EXPECT_FALSE(whole);
            EXPECT_EQ(t.lastError(), "Error: Directory deletion incomplete: 1 item skipped; see the log.");
            EXPECT_FALSE(t.commands().contains("RMD /x/T/S")) << t.commands().join('|').toStdString();
            EXPECT_FALSE(t.commands().contains("RMD /x/T")) << t.commands().join('|').toStdString();
            want.insert("x/T", "<dir>");
            want.insert("x/T/S", "<dir>");
            want.insert("x/T/S/.cache", "<dir>");
            want.insert("x/T/S/.cache/d", "d");
        }
        EXPECT_TRUE(snapshot(root) == want) << diff(want, snapshot(root)).toStdString();
    }
}
