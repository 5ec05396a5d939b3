// The tree walks in a session of their own, against vsftpd and pyftpdlib:
// logon, the walk, QUIT; each Part's example with its transcript, and the
// trees compared byte for byte.

#include "TreeFixtures.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>

using namespace testsupport;
using namespace treetest;

// Parameterised tests run once per server kind and drive StartGetDir, StartDeleteDir and
// StartPutDir; plain tests choose their server themselves. Each sets the paths on the session,
// runs the walk, then judges it by the texts and commands the client recorded and by the folders
// left on disk. The expected tree of a transfer is a snapshot of its source cut with below(), so
// both sides have the same relative names. Where two walks share one client, t.clear() comes
// between them so that the records hold the later walk alone.
class OwnSessionTreeWalks : public ::testing::TestWithParam<FtpServer::Kind> {};

// One client walks twice: E is empty and gives the shortest transcript, R has files and a
// subfolder. The second walk has to log on again, because the first closed its connection.
TEST_P(OwnSessionTreeWalks, DownloadLogsOnWalksAndQuits)
{
    const FtpServer::Kind kind = GetParam();
    const QString root = serverRoot("own-dl");
    makeFolder(root, "E");
    makeFile(root, "R/a", "alpha");
    makeFile(root, "R/b", randomBytes(4097, 5));
    // An empty file must still be fetched and made: the transcript has its RETR, and the snapshots
    // differ if it is absent locally.
    makeFile(root, "R/S/c", "");
    FtpServer server(kind, root);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    SCOPED_TRACE(server.name().toStdString());
    const QString local = serverRoot("own-dl-local") + "/";
    SessionClient<> t(server.port());
    ASSERT_TRUE(t.run([&](FTPSessionClass& s) {
        s.SetServerDirectoryPathName("/E");
        s.SetLocalDirectoryPathName(local);
        s.StartGetDir();
    })) << t.lastError().toStdString();
    EXPECT_EQ(t.commands(),
              loggedOn(kind) + QStringList({"TYPE A", "CWD /E", "PWD", "PASV", "LIST -a", "CDUP", "QUIT"}));
    EXPECT_EQ(t.status->successes, QStringList{"Directory Transfer Complete."});
    // QUIT in the transcript shows only that the command was sent; the null socket shows that the
    // session also let go of its connection.
    EXPECT_EQ(t.session->commandSocket(), nullptr);

    t.clear();
    ASSERT_TRUE(t.run([&](FTPSessionClass& s) {
        // The last walk left LocalDirectory in the folder it made.
        EXPECT_EQ(s.GetLocalDirectoryPathName(), local + "E/");
        s.SetServerDirectoryPathName("/R");
        // The local path has to be set again: it still ends in "E/", so R would otherwise land
        // inside E and the comparison below "R/" would fail.
        s.SetLocalDirectoryPathName(local);
        s.StartGetDir();
    })) << t.lastError().toStdString();
    const Snapshot want = below(snapshot(root), "R/");
    EXPECT_TRUE(below(snapshot(local), "R/") == want) << diff(want, below(snapshot(local), "R/")).toStdString();
    // The exact order is checked for vsftpd alone: b comes before a, and both before S is entered.
    // For pyftpdlib the tree comparison above has to do.
    if (kind == FtpServer::Kind::Vsftpd) {
        EXPECT_EQ(t.commands(),
                  loggedOn(kind) + QStringList({"TYPE A", "CWD /R",    "PWD",     "PASV",   "LIST -a",   "TYPE I",
                                                "PASV",   "RETR /R/b", "TYPE I",  "PASV",   "RETR /R/a", "CWD /R/S",
                                                "PWD",    "PASV",      "LIST -a", "TYPE I", "PASV",      "RETR /R/S/c",
                                                "CDUP",   "PWD",       "CDUP",    "QUIT"}));
    }
}

TEST(OwnSessionTrees, DownloadErrorsCloseTheSession)
{
    const QString root = serverRoot("own-dl-bad");
    makeFile(root, "R/a", "a");
    FtpServer server(FtpServer::Kind::Pyftpdlib, root);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    struct Case {
        const char* top;
        const char* error;
    };
    // The two cases fail at different points: "/missing" is well formed and gets the server's 550,
    // while "R" names a folder that exists but is refused for its form, with the client's own
    // text.
    const Case cases[] = {
        {"/missing", "Error: 550"},
        {"R", "Error: The server directory must be an absolute path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        const QString local = serverRoot("own-dl-bad-local") + "/";
        SessionClient<> t(server.port());
        EXPECT_FALSE(t.run([&](FTPSessionClass& s) {
            s.SetServerDirectoryPathName(c.top);
            s.SetLocalDirectoryPathName(local);
            s.StartGetDir();
        }));
        // Only the start is compared, since the words after 550 are the server's own.
        EXPECT_TRUE(t.lastError().startsWith(c.error)) << t.lastError().toStdString();
        EXPECT_EQ(t.session->commandSocket(), nullptr);
        EXPECT_TRUE(t.commands().filter("RETR").isEmpty());
    }
}

TEST_P(OwnSessionTreeWalks, DeletionChangesToTheTopItself)
{
    const FtpServer::Kind kind = GetParam();
    const QString root = serverRoot("own-del");
    makeFile(root, "x/T/A/B/f", "f");
    // A neighbour of the deleted tree, which must survive.
    makeFile(root, "x/keep", "k");
    openForWriting(root, "x");
    FtpServer::Options options;
    options.writable = true;
    FtpServer server(kind, root, options);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    SCOPED_TRACE(server.name().toStdString());
    SessionClient<> t(server.port());
    // Written without its leading "/": the record gets one, the CWD not.
    ASSERT_TRUE(t.run([&](FTPSessionClass& s) {
        s.SetServerDirectoryPathName("x/T");
        s.StartDeleteDir();
    })) << t.lastError().toStdString();
    EXPECT_EQ(t.status->successes, QStringList{"The directory has been deleted."});
    // Nothing is removed on the way down to B. Then f is deleted, and each folder is left with
    // CDUP before its RMD, so the folder being removed is empty and is not the current one. From A
    // on, the paths are absolute although the walk was started with "x/T".
    EXPECT_EQ(
        t.commands(),
        loggedOn(kind) +
            QStringList(
                {"TYPE A",  "CWD x/T",      "PWD",        "PASV", "LIST -a", "CWD /x/T/A",      "PWD",  "PASV",
                 "LIST -a", "CWD /x/T/A/B", "PWD",        "PASV", "LIST -a", "DELE /x/T/A/B/f", "CDUP", "RMD /x/T/A/B",
                 "PWD",     "CDUP",         "RMD /x/T/A", "PWD",  "CDUP",    "RMD /x/T",        "QUIT"}));
    // The whole server root is compared, so both a leftover of T and a lost x/keep would show.
    EXPECT_TRUE(snapshot(root) == Snapshot({{"x", "<dir>"}, {"x/keep", "k"}}))
        << diff(Snapshot({{"x", "<dir>"}, {"x/keep", "k"}}), snapshot(root)).toStdString();
}

TEST_P(OwnSessionTreeWalks, UploadMakesTheServerDirectory)
{
    const FtpServer::Kind kind = GetParam();
    const QString local = serverRoot("own-up-local");
    makeFile(local, "Top/A", "content of A");
    makeFile(local, "Top/Sub/C", randomBytes(5000, 9));
    makeFile(local, "Top/Sub/empty", "");
    const QString root = serverRoot("own-up");
    // Only the parent exists beforehand; the upload has to make "new" itself.
    makeFolder(root, "pub");
    openForWriting(root, "pub");
    FtpServer::Options options;
    options.writable = true;
    FtpServer server(kind, root, options);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    SCOPED_TRACE(server.name().toStdString());
    SessionClient<> t(server.port());
    ASSERT_TRUE(t.run([&](FTPSessionClass& s) {
        s.SetServerDirectoryPathName("/pub/new");
        s.SetLocalDirectoryPathName(local + "/Top/");
        s.StartPutDir();
    })) << t.lastError().toStdString();
    EXPECT_EQ(t.status->successes, QStringList{"Directory Transfer Complete."});
    EXPECT_EQ(t.commands(), loggedOn(kind) + QStringList({"CWD /pub/new", "MKD /pub/new", "CWD /pub/new", "TYPE I",
                                                          "PASV", "STOR A", "CWD Sub", "MKD Sub", "CWD Sub", "PASV",
                                                          "STOR C", "PASV", "STOR empty", "CDUP", "CDUP", "QUIT"}));
    const Snapshot want = below(snapshot(local), "Top/");
    EXPECT_TRUE(below(snapshot(root), "pub/new/") == want)
        << diff(want, below(snapshot(root), "pub/new/")).toStdString();

    // A local folder that is not there: the session ends before any
    // command goes out.
    t.clear();
    EXPECT_FALSE(t.run([&](FTPSessionClass& s) {
        s.SetLocalDirectoryPathName(local + "/gone/");
        s.StartPutDir();
    }));
    EXPECT_EQ(t.lastError(), "Cannot find this path: " + local + "/gone/");
    EXPECT_TRUE(t.commands().isEmpty()) << t.commands().join('|').toStdString();
    EXPECT_EQ(t.session->commandSocket(), nullptr);
}

// With explicit TLS every data channel of the walk is protected (PROT P):
// a server that expects TLS there would refuse or stall a plain one.
// (pyftpdlib drops the listing's protected channel that the walk opens
// before its CWD, so it is not a peer for this.)
TEST(OwnSessionTrees, DownloadOverTls)
{
    const QString root = serverRoot("own-tls");
    makeFile(root, "R/a", randomBytes(3000, 4));
    makeFile(root, "R/S/b", "b");
    for (auto kind : {FtpServer::Kind::Vsftpd}) {
        FtpServer::Options options;
        options.tls = true;
        FtpServer server(kind, root, options);
        ASSERT_TRUE(server.started()) << server.failure().toStdString();
        SCOPED_TRACE(server.name().toStdString());
        const QString local = serverRoot("own-tls-local") + "/";
        SessionClient<> t(server.port());
        // TLS has to be set up before the walk starts, because the walk does the logon itself and
        // AUTH TLS is its first command.
        t.session->FTPS = true;
        t.session->TlsCaFile = testCertificate().certFile;
        ASSERT_TRUE(t.run([&](FTPSessionClass& s) {
            s.SetServerDirectoryPathName("/R");
            s.SetLocalDirectoryPathName(local);
            s.StartGetDir();
        })) << t.lastError().toStdString();
        // The order matters: AUTH TLS comes before the logon so that the password travels
        // encrypted, and PBSZ has to precede PROT.
        EXPECT_EQ(t.commands().mid(0, 3), QStringList({"AUTH TLS", "PBSZ 0", "PROT P"}));
        EXPECT_TRUE(t.session->dataProtection());
        const Snapshot want = below(snapshot(root), "R/");
        EXPECT_TRUE(below(snapshot(local), "R/") == want) << diff(want, below(snapshot(local), "R/")).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, OwnSessionTreeWalks,
                         ::testing::Values(FtpServer::Kind::Vsftpd, FtpServer::Kind::Pyftpdlib), [](const auto& info) {
                             // GoogleTest needs a distinct name for each parameter. Every kind but
                             // Vsftpd is named "pyftpdlib" here, so a third kind in the list needs
                             // its own branch.
                             return info.param == FtpServer::Kind::Vsftpd ? std::string("vsftpd")
                                                                          : std::string("pyftpdlib");
                         });
