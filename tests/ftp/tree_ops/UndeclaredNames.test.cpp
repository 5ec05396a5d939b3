// Names on a server that declares no encoding (vsftpd, utf8_filesystem=NO):
// carried as their bytes both ways, a name that is no UTF-8 read as ISO
// Latin-1 here and sent back as its own bytes; a name two server names would
// share locally, or one holding a line end, is left out with a line and the
// rest of the tree goes on.

#include "TreeFixtures.h"

#include <gtest/gtest.h>

using namespace testsupport;
using namespace treetest;

namespace {

std::unique_ptr<FtpServer> writableVsftpd(const QString& root)
{
    FtpServer::Options options;
    options.writable = true;
    return std::make_unique<FtpServer>(FtpServer::Kind::Vsftpd, root, options);
}

// The tree download of `top` into `local`, on the open connection or in a
// session of its own; whether it succeeded.
bool download(SessionClient<>& t, bool ownSession, const QString& top, const QString& local)
{
    if (!ownSession && !t.logon())
        return false;
    t.clear();
    return t.run([&](FTPSessionClass& s) {
        s.SetServerDirectoryPathName(top);
        s.SetLocalDirectoryPathName(local + "/");
        ownSession ? s.StartGetDir() : s.GetDir();
    });
}

}  // namespace

TEST(UndeclaredNames, AccentedNamesRoundTripByteForByte)
{
    const QString local = serverRoot("accents-local");
    makeFile(local, "T/\xc3\xbcn\xc3\xaf.txt", "uni");                        // ünï.txt
    makeFile(local, "T/caf\xc3\xa9/na\xc3\xafve.txt", "naive");               // café/naïve.txt
    makeFile(local, "T/caf\xc3\xa9/\xe2\x82\xac.bin", randomBytes(5000, 9));  // €.bin
    const Snapshot tree = below(snapshot(local), "T/");
    const QString root = serverRoot("accents-srv");
    makeFolder(root, "up");
    openForWriting(root, "up");
    auto server = writableVsftpd(root);
    ASSERT_TRUE(server->started()) << server->failure().toStdString();

    SessionClient<> up(server->port());
    ASSERT_TRUE(up.run([&](FTPSessionClass& s) {
        s.SetServerDirectoryPathName("/up/T");
        s.SetLocalDirectoryPathName(local + "/T/");
        s.StartPutDir();
    })) << up.why();
    EXPECT_EQ(up.status->successes, QStringList{"Directory Transfer Complete."});
    EXPECT_FALSE(up.commands().contains("OPTS UTF8 ON"));
    EXPECT_TRUE(below(snapshot(root), "up/T/") == tree) << diff(tree, below(snapshot(root), "up/T/")).toStdString();

    for (const bool ownSession : {false, true}) {
        SCOPED_TRACE(ownSession ? "own session" : "open connection");
        const QString back = serverRoot("accents-back");
        SessionClient<> t(server->port());
        ASSERT_TRUE(download(t, ownSession, "/up/T", back)) << t.why();
        EXPECT_TRUE(below(snapshot(back), "T/") == tree) << diff(tree, below(snapshot(back), "T/")).toStdString();
    }
}

// Names a Latin-1 system wrote: each arrives as its character, and the
// walk's commands carry the server's own bytes (the deletion removes them).
TEST(UndeclaredNames, LatinOneNamesArriveAsTheirCharacters)
{
    const QString root = serverRoot("latin-srv");
    makeFile(root, "x/L/caf\xe9.txt", "acute");
    makeFile(root,
             "x/L/\xfc"
             "ber/gr\xfc\xdf.txt",
             "gruss");
    makeFile(root, "x/L/plain.txt", "plain");
    openForWriting(root, "x");
    auto server = writableVsftpd(root);
    ASSERT_TRUE(server->started()) << server->failure().toStdString();
    const Snapshot want{{"caf\xc3\xa9.txt", "acute"},
                        {"\xc3\xbc"
                         "ber",
                         "<dir>"},
                        {"\xc3\xbc"
                         "ber/gr\xc3\xbc\xc3\x9f.txt",
                         "gruss"},
                        {"plain.txt", "plain"}};
    for (const bool ownSession : {false, true}) {
        SCOPED_TRACE(ownSession ? "own session" : "open connection");
        const QString local = serverRoot("latin-local");
        SessionClient<> t(server->port());
        ASSERT_TRUE(download(t, ownSession, "/x/L", local)) << t.why();
        EXPECT_TRUE(below(snapshot(local), "L/") == want) << diff(want, below(snapshot(local), "L/")).toStdString();
    }
    SessionClient<> t(server->port());
    ASSERT_TRUE(t.run([](FTPSessionClass& s) {
        s.SetServerDirectoryPathName("/x/L");
        s.StartDeleteDir();
    })) << t.why();
    EXPECT_TRUE(snapshot(root) == Snapshot({{"x", "<dir>"}})) << diff({{"x", "<dir>"}}, snapshot(root)).toStdString();
}

// The same bytes read as UTF-8 and as ISO Latin-1 would be one local file:
// the second is left out, neither is overwritten, and the walk says so.
TEST(UndeclaredNames, TwoServerNamesOfOneLocalNameAreNotBothWritten)
{
    const QString root = serverRoot("twin-srv");
    makeFile(root, "K/caf\xc3\xa9.txt", "utf-8");
    makeFile(root, "K/caf\xe9.txt", "latin-1");
    makeFile(root, "K/other.txt", "other");
    auto server = writableVsftpd(root);
    ASSERT_TRUE(server->started()) << server->failure().toStdString();
    const QString local = serverRoot("twin-local");
    SessionClient<> t(server->port());
    EXPECT_FALSE(download(t, true, "/K", local));
    EXPECT_EQ(t.lastError(), "Error: Directory transfer incomplete: 1 item skipped; see the log.");
    ASSERT_EQ(t.status->skipped.size(), 1);
    EXPECT_TRUE(t.status->skipped[0].startsWith("Skipped (another name of the folder has the same local name): /K/"))
        << t.status->skipped[0].toStdString();
    const Snapshot got = below(snapshot(local), "K/");
    EXPECT_EQ(got.value("other.txt"), "other");
    // Whichever came first in the listing, whole.
    EXPECT_TRUE(got.value("caf\xc3\xa9.txt") == "utf-8" || got.value("caf\xc3\xa9.txt") == "latin-1");
    EXPECT_EQ(got.size(), 2);
}

// A name holding a line feed can't go back into a command: it is left out
// with a line, and every other file of the tree still comes.
TEST(UndeclaredNames, ANameWithALineFeedIsSkippedAndTheRestFetched)
{
    const QString root = serverRoot("lf-srv");
    makeFile(root, "F/a.txt", "a");
    makeFile(root, "F/bad\nname.txt", "bad");
    makeFile(root, "F/z.txt", "z");
    makeFile(root, "F/sub/c.txt", "c");
    for (const auto kind : {FtpServer::Kind::Vsftpd, FtpServer::Kind::Pyftpdlib}) {
        FtpServer server(kind, root);
        ASSERT_TRUE(server.started()) << server.failure().toStdString();
        SCOPED_TRACE(server.name().toStdString());
        for (const bool ownSession : {false, true}) {
            SCOPED_TRACE(ownSession ? "own session" : "open connection");
            const QString local = serverRoot("lf-local");
            SessionClient<> t(server.port());
            EXPECT_FALSE(download(t, ownSession, "/F", local));
            EXPECT_EQ(t.lastError(), "Error: Directory transfer incomplete: 1 item skipped; see the log.");
            ASSERT_EQ(t.status->skipped.size(), 1);
            EXPECT_TRUE(t.status->skipped[0].startsWith("Skipped (a name with a line end in /F): "))
                << t.status->skipped[0].toStdString();
            EXPECT_TRUE(t.status->skipped[0].contains("bad\\x0aname.txt")) << t.status->skipped[0].toStdString();
            const Snapshot want{{"a.txt", "a"}, {"z.txt", "z"}, {"sub", "<dir>"}, {"sub/c.txt", "c"}};
            EXPECT_TRUE(below(snapshot(local), "F/") == want) << diff(want, below(snapshot(local), "F/")).toStdString();
        }
    }
}

// A server that sends a name's own line feed as a line end (GNU inetutils
// ftpd lists in ASCII mode, "bad\r\nname.txt"): the listing shows a file
// "bad" and a line that is no entry. Both are left out, "bad" once the
// server refuses it, and the other files still come.
TEST(UndeclaredNames, ANameCutAtItsLineFeedIsSkippedAndTheRestFetched)
{
    const QString root = serverRoot("cutlf-srv");
    makeFile(root, "F/a.txt", "a");
    makeFile(root, "F/z.txt", "z");
    const QString listing = serverRoot("cutlf-listing") + "/list";
    writeFile(listing,
              "-rw-r--r--    1 0        0               1 Dec 18 14:06 a.txt\r\n"
              "-rw-r--r--    1 0        0               3 Dec 18 14:06 bad\r\n"
              "name.txt\r\n"
              "-rw-r--r--    1 0        0               1 Dec 18 14:06 z.txt\r\n");
    FtpServer::Options options;
    options.listingFile = listing;
    FtpServer server(FtpServer::Kind::Pyftpdlib, root, options);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    const QString local = serverRoot("cutlf-local");
    SessionClient<> t(server.port());
    EXPECT_FALSE(download(t, true, "/F", local));
    EXPECT_EQ(t.lastError(), "Error: Directory transfer incomplete: 2 items skipped; see the log.");
    ASSERT_EQ(t.status->skipped.size(), 2) << t.status->skipped.join('|').toStdString();
    EXPECT_EQ(t.status->skipped[0], "Skipped (unreadable listing line in /F): name.txt");
    EXPECT_TRUE(
        t.status->skipped[1].startsWith("Skipped (its listing line may hold only part of a name with a line "
                                        "end, and it was refused: 550 "))
        << t.status->skipped[1].toStdString();
    const Snapshot want{{"a.txt", "a"}, {"z.txt", "z"}};
    EXPECT_TRUE(below(snapshot(local), "F/") == want) << diff(want, below(snapshot(local), "F/")).toStdString();
}
