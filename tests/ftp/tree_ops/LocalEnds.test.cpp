// What this machine does to a download: data ports another program holds,
// a file in the way its owner can't open, a folder in the way, a full file
// system. The walk goes on where it can; where it can't, the end names the
// file and the system's reason, and nothing half-written is left under a
// final name.

#include "TreeFixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace testsupport;
using namespace treetest;

namespace {

mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// Every entry of a folder, hidden ones too: no temporary file may be left.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A tree whose walk opens a data channel some twenty times.
QString portTree()
{
    const QString root = serverRoot("ports-srv");
    for (int folder = 0; folder < 4; ++folder)
        for (int file = 0; file < 4; ++file)
            makeFile(root, QStringLiteral("R/d%1/f%2").arg(folder).arg(file).toUtf8(),
                     randomBytes(3000 + 500 * file, quint32(folder * 10 + file)));
    return root;
}

// Listening sockets on the ports of `first`..`last` that `free` leaves out.
std::vector<std::unique_ptr<QTcpServer>> holdPorts(int first, int last, const std::vector<int>& free)
{
    std::vector<std::unique_ptr<QTcpServer>> held;
    for (int port = first; port <= last; ++port) {
        if (std::find(free.begin(), free.end(), port) != free.end())
            continue;
        auto server = std::make_unique<QTcpServer>();
        EXPECT_TRUE(server->listen(QHostAddress::LocalHost, quint16(port))) << port;
        held.push_back(std::move(server));
    }
    return held;
}

}  // namespace

// Another program (or a second copy of this one) holds most of the active
// data port range: each taken port is passed over for the next of the range,
// round the range, and the tree comes whole. With every port held the end
// says so, and nothing is written under a final name.
TEST(LocalEnds, ActiveModeGoesRoundPortsOthersHold)
{
    const QString root = portTree();
    FtpServer server(FtpServer::Kind::Pyftpdlib, root);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    const Snapshot served = below(snapshot(root), "R/");
    const int first = freePortRun(16);
    ASSERT_GT(first, 0);
    const int last = first + 15;
    {
        // Three free ports, apart, the first of them after the session's start.
        const auto held = holdPorts(first, last, {first + 4, first + 9, first + 15});
        for (const bool ownSession : {false, true}) {
            SCOPED_TRACE(ownSession ? "own session" : "open connection");
            const QString local = freshFolder("ports-local");
            SessionClient<> t(server.port());
            t.session->SetDataPortRange(first, last);
            t.session->DataPort = first;
            t.session->PassiveMode = false;
            if (!ownSession) {
                ASSERT_TRUE(t.logon()) << t.why();
            }
            ASSERT_TRUE(t.run([&](FTPSessionClass& s) {
                s.SetServerDirectoryPathName("/R");
                s.SetLocalDirectoryPathName(local + "/");
                ownSession ? s.StartGetDir() : s.GetDir();
            })) << t.why();
            EXPECT_TRUE(below(snapshot(local), "R/") == served)
                << diff(served, below(snapshot(local), "R/")).toStdString();
        }
    }
    const auto held = holdPorts(first, last, {});
    const QString local = freshFolder("ports-none");
    SessionClient<> t(server.port());
    t.session->SetDataPortRange(first, last);
    t.session->PassiveMode = false;
    EXPECT_FALSE(t.run([&](FTPSessionClass& s) {
        s.SetServerDirectoryPathName("/R");
        s.SetLocalDirectoryPathName(local + "/");
        s.StartGetDir();
    }));
    EXPECT_EQ(t.lastError(),
              QStringLiteral("Error: 105 Every data port from %1 to %2 is already in use.").arg(first).arg(last));
    EXPECT_FALSE(t.commands().contains(QRegularExpression("^PORT "))) << t.commands().join('|').toStdString();
    // The top's folder was made before its listing asked for a port; nothing
    // else was written.
    EXPECT_TRUE(snapshot(local) == Snapshot({{"R", "<dir>"}})) << diff({{"R", "<dir>"}}, snapshot(local)).toStdString();
}

// A file in the way keeps its permission bits, and its owner may always read
// and write the new one: it is the file they asked for. Both roads of a
// download that replaces a file: the tree walk and the single file.
TEST(LocalEnds, AReplacedFileIsOneItsOwnerCanOpen)
{
    const QString root = serverRoot("mode-srv");
    makeFile(root, "R/a", "new a");
    FtpServer server(FtpServer::Kind::Pyftpdlib, root);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    struct Case {
        mode_t old;
        mode_t want;
    };
    for (const Case c : {Case{0000, 0600}, Case{0444, 0644}, Case{0750, 0750}, Case{0604, 0604}}) {
        for (const bool tree : {true, false}) {
            SCOPED_TRACE(QStringLiteral("%1, %2")
                             .arg(c.old, 4, 8, QLatin1Char('0'))
                             .arg(tree ? "tree" : "single")
                             .toStdString());
            const QString local = freshFolder("mode-local");
            makeFile(local, "R/a", "old a");
            const QString file = local + "/R/a";
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.old), 0);
            SessionClient<> t(server.port());
            ASSERT_TRUE(t.logon()) << t.why();
            if (tree) {
                ASSERT_TRUE(t.run([&](FTPSessionClass& s) {
                    s.SetServerDirectoryPathName("/R");
                    s.SetLocalDirectoryPathName(local + "/");
                    s.GetDir();
                })) << t.why();
            } else {
                ASSERT_TRUE(t.cwd("/R")) << t.why();
                t.session->SetLocalDirectoryPathName(local + "/R/");
                ASSERT_TRUE(t.get("a")) << t.why();
            }
            EXPECT_EQ(modeOf(file), c.want);
            EXPECT_EQ(readFile(file), "new a");
            EXPECT_EQ(entries(local + "/R"), QStringList{"a"});
        }
    }
}

// A folder where the file would go: the download ends with the file's full
// path and the system's reason, and the folder and what it holds stay.
TEST(LocalEnds, AFolderInTheWayIsToldWithTheSystemsReason)
{
    const QString root = serverRoot("way-srv");
    makeFile(root, "R/big.bin", randomBytes(200000, 3));
    FtpServer server(FtpServer::Kind::Pyftpdlib, root);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    const QString local = freshFolder("way-local");
    makeFile(local, "R/big.bin/inside", "kept");
    SessionClient<> t(server.port());
    EXPECT_FALSE(t.run([&](FTPSessionClass& s) {
        s.SetServerDirectoryPathName("/R");
        s.SetLocalDirectoryPathName(local + "/");
        s.StartGetDir();
    }));
    EXPECT_EQ(t.lastError(), "Error writing local file: " + local + "/R/big.bin (Is a directory)");
    EXPECT_EQ(entries(local + "/R"), QStringList{"big.bin"});
    EXPECT_EQ(readFile(local + "/R/big.bin/inside"), "kept");
}

// Run by AFullFileSystemIsToldWithTheSystemsReason in a mount namespace of
// its own, with a small tmpfs on the folder it downloads into.
TEST(LocalEndsChild, DownloadOntoAFullFileSystem)
{
    const QByteArray port = qgetenv("QM27DT_FULL_FS_PORT");
    const QString folder = qEnvironmentVariable("QM27DT_FULL_FS_FOLDER");
    if (port.isEmpty() || folder.isEmpty())
        GTEST_SKIP() << "run in a child process by LocalEnds.AFullFileSystemIsToldWithTheSystemsReason";
    SessionClient<> t(port.toUShort());
    const bool ok = t.run([&](FTPSessionClass& s) {
        s.SetServerDirectoryPathName("/R");
        s.SetLocalDirectoryPathName(folder + "/");
        s.StartGetDir();
    });
    EXPECT_FALSE(ok);
    printf("END %s\n", qPrintable(t.lastError()));
    printf("ENTRIES %s\n", qPrintable(entries(folder + "/R").join(',')));
    printf("SMALL %s\n", readFile(folder + "/R/small.txt").constData());
}

// A file system with no room left: the end gives the system's "No space
// left on device" with the file's full path, and no part of the file is
// left, under its name or a temporary one. A small tmpfs is mounted in a
// mount namespace of the test's own (no one else sees it, and it goes with
// the child process); where the system allows neither, the test says so.
TEST(LocalEnds, AFullFileSystemIsToldWithTheSystemsReason)
{
    const QString unshare = QStandardPaths::findExecutable("unshare");
    if (unshare.isEmpty())
        GTEST_SKIP() << "no unshare(1) here to mount a small file system in a namespace of the test's own";
    const QString root = serverRoot("full-srv");
    makeFile(root, "R/small.txt", "small");
    makeFile(root, "R/big.bin", randomBytes(400 * 1024, 11));
    FtpServer server(FtpServer::Kind::Pyftpdlib, root);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    const QString folder = freshFolder("full-local");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QM27DT_FULL_FS_PORT", QString::number(server.port()));
    env.insert("QM27DT_FULL_FS_FOLDER", folder);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(unshare,
                {"--mount", "--propagation", "private", "sh", "-c",
                 "mount -t tmpfs -o size=128k,mode=0755 tmpfs \"$1\" || exit 77; shift; exec \"$@\"", "sh", folder,
                 QCoreApplication::applicationFilePath(), "--gtest_filter=LocalEndsChild.DownloadOntoAFullFileSystem"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() != 0 && !out.contains("[ RUN"))
        GTEST_SKIP() << "this system lets the test mount no file system of its own: " << out.trimmed().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("\nEND Error writing local file: " + folder + "/R/big.bin (No space left on device)\n"))
        << out.toStdString();
    // The small file may have come first; the big one left nothing.
    EXPECT_TRUE(out.contains("\nENTRIES small.txt\nSMALL small\n") || out.contains("\nENTRIES \n"))
        << out.toStdString();
    // The mount went with the child's namespace: the folder here is as it was.
    EXPECT_TRUE(entries(folder).isEmpty()) << entries(folder).join(',').toStdString();
}
