// Names in the server's own encoding, against pyftpdlib (which announces
// UTF8 and is asked to use it) and vsftpd (which does not, so names are
// carried as their bytes): a tree of odd names goes up and comes back down
// unchanged as far as each server can hold it, every item left out is named
// in the log and counted in the end, and two local names that would be one
// server name stop the upload before anything is stored.

#include "TreeFixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

using namespace testsupport;
using namespace treetest;

namespace {

const QByteArray kAcute = "caf\xc3\xa9.txt";  // café.txt
const QByteArray kGrave = "caf\xc3\xa8.txt";  // cafè.txt
// 85 euro signs: 255 bytes of UTF-8, the most a local name may have.
const QByteArray kLong = QString(85, QChar(0x20AC)).toUtf8();
const QByteArray kBackslash = "back\\slash.txt";

class TreeNames : public ::testing::TestWithParam<FtpServer::Kind> {
protected:
    bool utf8() const { return GetParam() == FtpServer::Kind::Pyftpdlib; }
    std::unique_ptr<FtpServer> start(const QString& root)
    {
        makeFolder(root, "up");
        openForWriting(root, "up");
        FtpServer::Options options;
        options.writable = true;
        auto server = std::make_unique<FtpServer>(GetParam(), root, options);
        EXPECT_TRUE(server->started()) << server->failure().toStdString();
        return server;
    }
};

}  // namespace

TEST_P(TreeNames, OddNamesRoundTripAsFarAsTheServerHoldsThem)
{
    const QString local = serverRoot("names-local");
    for (const QByteArray& name : {kAcute, kGrave, kLong, kBackslash})
        makeFile(local, "N/" + name, "bytes of " + name);
    const QString root = serverRoot("names-srv");
    auto server = start(root);
    ASSERT_TRUE(server->started());
    ASSERT_EQ(kLong.size(), 255);

    // Up: every name goes as the bytes it has here, the backslash included.
    SessionClient<> up(server->port());
    StatusRecorder log(false);
    const bool sent = up.run([&](FTPSessionClass& s) {
        s.SetServerDirectoryPathName("/up/N");
        s.SetLocalDirectoryPathName(local + "/N/");
        s.StartPutDir();
    });
    EXPECT_TRUE(sent) << up.lastError().toStdString();
    const Snapshot onServer = below(snapshot(local), "N/");
    EXPECT_TRUE(below(snapshot(root), "up/N/") == onServer)
        << diff(onServer, below(snapshot(root), "up/N/")).toStdString();

    // Down: each name comes back as it was locally; a server name with a
    // backslash never becomes a local name.
    const QString back = serverRoot("names-back");
    SessionClient<> down(server->port());
    EXPECT_FALSE(down.run([&](FTPSessionClass& s) {
        s.SetServerDirectoryPathName("/up/N");
        s.SetLocalDirectoryPathName(back + "/");
        s.StartGetDir();
    }));
    EXPECT_EQ(down.lastError(), "Error: Directory transfer incomplete: 1 item skipped; see the log.");
    EXPECT_EQ(down.status->skipped, QStringList{"Skipped (not a plain name): /up/N/" + QString::fromUtf8(kBackslash)});
    EXPECT_TRUE(log.contains(down.status->skipped.value(0)));
    Snapshot want = below(snapshot(local), "N/");
    want.remove(kBackslash);
    EXPECT_TRUE(below(snapshot(back), "N/") == want) << diff(want, below(snapshot(back), "N/")).toStdString();
}

TEST_P(TreeNames, ANameTheLocalDiskCannotHoldIsSkippedAndTheWalkGoesOn)
{
    // 255 bytes that are no UTF-8, from a server that declared no encoding,
    // are 255 ISO Latin-1 characters of two bytes each here: too long for a
    // local name. The UTF-8 server gets the euro signs, which fit.
    const QByteArray longName = utf8() ? kLong : QByteArray(255, '\xe9');
    const QString root = serverRoot("long-srv");
    makeFile(root, "D/" + longName, "long");
    makeFile(root, "D/a.txt", "a");
    makeFile(root, "D/z.txt", "z");
    auto server = start(root);
    ASSERT_TRUE(server->started());
    const QString local = serverRoot("long-local");
    SessionClient<> t(server->port());
    const bool whole = t.run([&](FTPSessionClass& s) {
        s.SetServerDirectoryPathName("/D");
        s.SetLocalDirectoryPathName(local + "/");
        s.StartGetDir();
    });
    Snapshot want = below(snapshot(root), "D/");
    if (utf8()) {
        EXPECT_TRUE(whole) << t.lastError().toStdString();
    } else {
        EXPECT_FALSE(whole);
        EXPECT_EQ(t.lastError(), "Error: Directory transfer incomplete: 1 item skipped; see the log.");
        ASSERT_EQ(t.status->skipped.size(), 1);
        EXPECT_TRUE(t.status->skipped[0].startsWith("Skipped (name longer than 255 bytes): /D/"))
            << t.status->skipped[0].toStdString();
        want.remove(longName);
    }
    EXPECT_TRUE(below(snapshot(local), "D/") == want) << diff(want, below(snapshot(local), "D/")).toStdString();
}

TEST_P(TreeNames, NamesThatAreNoTextAreLeftOutBeforeTheyCanClash)
{
    // Bytes that are no UTF-8 go as they are to a server that declared no
    // encoding. To a UTF-8 one they would both be "caf\uFFFD.txt": both are
    // left out, each named by its own bytes, and the rest goes.
    const QString local = serverRoot("clash-local");
    makeFile(local, "C/a.txt", "first");
    makeFile(local, "C/sub/caf\xe9.txt", "acute in Latin-1");
    makeFile(local, "C/sub/caf\xe8.txt", "grave in Latin-1");
    const QString root = serverRoot("clash-srv");
    auto server = start(root);
    ASSERT_TRUE(server->started());
    SessionClient<> t(server->port());
    const bool whole = t.run([&](FTPSessionClass& s) {
        s.SetServerDirectoryPathName("/up/C");
        s.SetLocalDirectoryPathName(local + "/C/");
        s.StartPutDir();
    });
    if (!utf8()) {
        EXPECT_TRUE(whole) << t.lastError().toStdString();
        EXPECT_TRUE(below(snapshot(root), "up/C/") == below(snapshot(local), "C/"))
            << diff(below(snapshot(local), "C/"), below(snapshot(root), "up/C/")).toStdString();
        return;
    }
    EXPECT_FALSE(whole);
    EXPECT_EQ(t.lastError(), "Error: Directory transfer incomplete: 2 items skipped; see the log.");
    const QString prefix = "Skipped (name is no text in the local encoding): " + local + "/C/sub/caf";
    EXPECT_EQ(t.status->skipped, QStringList({prefix + "\\xe8.txt", prefix + "\\xe9.txt"}));
    const Snapshot want{{"a.txt", "first"}, {"sub", "<dir>"}};
    EXPECT_TRUE(below(snapshot(root), "up/C/") == want) << diff(want, below(snapshot(root), "up/C/")).toStdString();
}

// What the tree upload sends, the tree deletion removes again: a backslash
// is no path here, only a character of the name.
TEST_P(TreeNames, AnUploadedTreeOfOddNamesIsDeletedWhole)
{
    const QString local = serverRoot("del-local");
    for (const QByteArray& name : {kAcute, kBackslash, QByteArray("sub\\dir/") + kBackslash})
        makeFile(local, "N/" + name, "bytes of " + name);
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "in a session of its own" : "on the open connection");
        const QString root = serverRoot("del-srv");
        auto server = start(root);
        ASSERT_TRUE(server->started());
        SessionClient<> up(server->port());
        ASSERT_TRUE(up.run([&](FTPSessionClass& s) {
            s.SetServerDirectoryPathName("/up/N");
            s.SetLocalDirectoryPathName(local + "/N/");
            s.StartPutDir();
        })) << up.why();
        ASSERT_TRUE(below(snapshot(root), "up/N/").contains(kBackslash));

        SessionClient<> del(server->port());
        if (own) {
            EXPECT_TRUE(del.run([](FTPSessionClass& s) {
                s.SetServerDirectoryPathName("/up/N");
                s.StartDeleteDir();
            })) << del.why();
        } else {
            ASSERT_TRUE(del.logon()) << del.why();
            ASSERT_TRUE(del.cwd("/up/N")) << del.why();
            EXPECT_TRUE(del.run([](FTPSessionClass& s) { s.DeleteDir(); })) << del.why();
        }
        EXPECT_TRUE(del.status->skipped.isEmpty()) << del.status->skipped.join('|').toStdString();
        const Snapshot want{{"up", "<dir>"}};
        EXPECT_TRUE(snapshot(root) == want) << diff(want, snapshot(root)).toStdString();
    }
}

// Server names whose bytes are no UTF-8 in a UTF-8 session: each is left
// out under its own bytes, so two of them never read as one line.
TEST(TreeServerNames, NamesThatAreNoUtf8ShowTheirBytesInTheLog)
{
    const QString root = serverRoot("raw-srv");
    makeFile(root, "D/a\xff.txt", "ff");
    makeFile(root, "D/a\xfe.txt", "fe");
    makeFile(root, "D/ok.txt", "ok");
    FtpServer::Options options;
    options.rawNames = true;
    FtpServer server(FtpServer::Kind::Pyftpdlib, root, options);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    const QString local = serverRoot("raw-local");
    StatusRecorder log(false);
    SessionClient<> t(server.port());
    EXPECT_FALSE(t.run([&](FTPSessionClass& s) {
        s.SetServerDirectoryPathName("/D");
        s.SetLocalDirectoryPathName(local + "/");
        s.StartGetDir();
    }));
    EXPECT_EQ(t.lastError(), "Error: Directory transfer incomplete: 2 items skipped; see the log.");
    const QStringList want = {"Skipped (not a plain name): /D/a\\xfe.txt", "Skipped (not a plain name): /D/a\\xff.txt"};
    QStringList got = t.status->skipped;
    got.sort();
    EXPECT_EQ(got, want);
    for (const QString& line : want)
        EXPECT_TRUE(log.contains(line)) << log.joined().toStdString();
    EXPECT_TRUE(below(snapshot(local), "D/") == Snapshot({{"ok.txt", "ok"}}))
        << diff({{"ok.txt", "ok"}}, below(snapshot(local), "D/")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Servers, TreeNames, ::testing::Values(FtpServer::Kind::Vsftpd, FtpServer::Kind::Pyftpdlib),
                         [](const auto& info) {
                             return info.param == FtpServer::Kind::Vsftpd ? std::string("vsftpd")
                                                                          : std::string("pyftpdlib");
                         });
