// The tree operations on the open connection against vsftpd and pyftpdlib on
// loopback: each worked example with its command transcript and the trees
// compared byte for byte, and a round trip of a generated tree.

#include "TreeFixtures.h"

#include "ftp/tree_ops/TreeMachines.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace ftptest;
using namespace treetest;

namespace {

std::unique_ptr<FtpServer> startServer(FtpServer::Kind kind, const QString& root, bool writable = false)
{
    FtpServer::Options options;
    options.writable = writable;
    auto server = std::make_unique<FtpServer>(kind, root, options);
    EXPECT_TRUE(server->started()) << server->failure().toStdString();
    return server;
}

QString localFolder(const QString& label) { return serverRoot(label) + QLatin1Char('/'); }

}  // namespace

TEST(TreeDownload, WorkedExampleOnEachServer)
{
    const QString root = serverRoot("dl-root");
    makeFile(root, "R/a", "alpha");
    makeFile(root, "R/b", QByteArray(5000, 'b'));
    makeFile(root, "R/S/c", randomBytes(70000, 3));
    makeFile(root, "other.txt", "not part of the tree");
    for (auto kind : {FtpServer::Kind::Vsftpd, FtpServer::Kind::Pyftpdlib}) {
        auto server = startServer(kind, root);
        ASSERT_TRUE(server->started());
        SCOPED_TRACE(server->name().toStdString());
        const QString local = localFolder("dl-local");
        makeFile(local, "R/keep.txt", "stays");
        makeFile(local, "R/a", "old content is replaced");
        Session t(server->port());
        ASSERT_TRUE(t.run([](FTPSessionClass& s) { s.Logon(); }));
        t.clear();
        ASSERT_TRUE(t.run([&](FTPSessionClass& s) {
            s.SetServerDirectoryPathName("/R");
            s.SetLocalDirectoryPathName(local);
            s.GetDir();
        })) << t.lastError().toStdString();
        EXPECT_EQ(t.status->successes, QStringList{"Directory Transfer Complete."});
        Snapshot want = below(snapshot(root), "R/");
        want["keep.txt"] = "stays";
        const Snapshot got = below(snapshot(local), "R/");
        EXPECT_EQ(got, want) << diff(want, got).toStdString();
        EXPECT_EQ(t.s.GetLocalDirectoryPathName(), local + "R/");
        EXPECT_TRUE(t.s.DirList.empty());
        if (kind == FtpServer::Kind::Vsftpd) {
            // vsftpd lists by name: a before b, so b is fetched first.
            EXPECT_EQ(t.commands(),
                      QStringList({"PASV",   "CWD /R", "PWD",         "LIST -a", "TYPE I",   "PASV", "RETR /R/b",
                                   "TYPE I", "PASV",   "RETR /R/a",   "PASV",    "CWD /R/S", "PWD",  "LIST -a",
                                   "TYPE I", "PASV",   "RETR /R/S/c", "CDUP",    "PWD",      "CDUP"}));
        }
        // The session stays logged on for the next operation.
        t.clear();
        EXPECT_TRUE(t.run([](FTPSessionClass& s) { s.GetWorkingDir(); }));
    }
}

TEST(TreeDownload, EmptyRootAndActiveMode)
{
    const QString root = serverRoot("dl-empty");
    makeFolder(root, "E");
    makeFile(root, "F/x", "x1");
    makeFile(root, "F/y", "y22");
    makeFile(root, "F/G/z", "z333");
    for (auto kind : {FtpServer::Kind::Vsftpd, FtpServer::Kind::Pyftpdlib}) {
        auto server = startServer(kind, root);
        ASSERT_TRUE(server->started());
        SCOPED_TRACE(server->name().toStdString());
        const QString local = localFolder("dl-empty-local");
        Session t(server->port());
        ASSERT_TRUE(t.run([](FTPSessionClass& s) { s.Logon(); }));
        t.clear();
        ASSERT_TRUE(t.run([&](FTPSessionClass& s) {
            s.SetServerDirectoryPathName("/E");
            s.SetLocalDirectoryPathName(local);
            s.GetDir();
        })) << t.lastError().toStdString();
        EXPECT_EQ(t.commands(), QStringList({"PASV", "CWD /E", "PWD", "LIST -a", "TYPE I", "PASV", "CDUP"}));
        EXPECT_EQ(snapshot(local), Snapshot({{"E", "<dir>"}}));

        // Active mode: the server connects back to the port each PORT names.
        t.clear();
        t.s.PassiveMode = false;
        t.s.SetDataPortRange(40000 + int(QRandomGenerator::global()->bounded(20000)), 65000);
        ASSERT_TRUE(t.run([&](FTPSessionClass& s) {
            s.SetServerDirectoryPathName("/F");
            s.SetLocalDirectoryPathName(local);
            s.GetDir();
        })) << t.lastError().toStdString();
        const Snapshot want = below(snapshot(root), "F/");
        EXPECT_EQ(below(snapshot(local), "F/"), want);
        EXPECT_EQ(t.commands().filter("PORT ").size(), 5);  // two listings, three files
        t.s.PassiveMode = true;
    }
}
