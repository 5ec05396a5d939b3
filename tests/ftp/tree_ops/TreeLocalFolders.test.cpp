// The local side of the downloads against real servers: the folder the user
// chose, reached through a link of theirs, the permissions of what a tree
// download makes under the user's umask, and those of a file that a
// download (single, batch or tree) puts in place of another.

#include "TreeFixtures.h"
#include "platform/FileMode.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>

using namespace testsupport;
using namespace treetest;

namespace {

mode_t modeOf(const QByteArray& path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return mode_t(-1);
    return st.st_mode;
}

// Every item below `top`, by path relative to it, with its kind and
// permissions ("d700", "f600"); what others may do with them shows at once.
QMap<QByteArray, QByteArray> modes(const QString& top)
{
    QMap<QByteArray, QByteArray> out;
    const Snapshot items = snapshot(top);
    for (auto it = items.begin(); it != items.end(); ++it) {
        const mode_t mode = modeOf(QFile::encodeName(top) + '/' + it.key());
        out[it.key()] = (S_ISDIR(mode) ? "d" : S_ISREG(mode) ? "f" : "?") + QByteArray::number(mode & 07777, 8);
    }
    return out;
}

// The server reads the tree as a user of its own, whatever this process's
// umask made of it.
void servable(const QString& root)
{
    const auto all = modes(root);
    for (auto it = all.begin(); it != all.end(); ++it)
        ::chmod((QFile::encodeName(root) + '/' + it.key()).constData(), it.value().startsWith('d') ? 0755 : 0644);
}

// The umask rerunUnderUmasks gave this child.
mode_t testUmask()
{
    EXPECT_TRUE(qEnvironmentVariableIsSet("QM27DT_TEST_UMASK"));
    return mode_t(qEnvironmentVariable("QM27DT_TEST_UMASK").toUInt(nullptr, 8));
}

}  // namespace

// Under umask 077 nothing a tree download makes is open to others, and under
// 002 the group may write as in the user's other folders: files as folders,
// at every depth, on both servers and both roads.
TEST(TreeLocalFolders, ADownloadUnderUmask077LeavesNothingOthersCanRead)
{
    if (rerunUnderUmasks({077, 002}))
        return;
    // What the mask this test set leaves, never what the code under test
    // says it leaves.
    const mode_t mask = testUmask();
    const QByteArray folder = "d" + QByteArray::number(0777 & ~mask, 8);
    const QByteArray file = "f" + QByteArray::number(0666 & ~mask, 8);
    const QString root = serverRoot("umask-dl");
    makeFile(root, "R/a", "alpha");
    makeFile(root, "R/.hidden", "h");
    makeFile(root, "R/S/b", randomBytes(70000, 3));
    makeFile(root, "R/S/T/c", "");
    makeFolder(root, "R/E");
    servable(root);
    const Snapshot served = below(snapshot(root), "R/");
    for (auto kind : {FtpServer::Kind::Vsftpd, FtpServer::Kind::Pyftpdlib}) {
        FtpServer server(kind, root);
        ASSERT_TRUE(server.started()) << server.failure().toStdString();
        for (const bool ownSession : {false, true}) {
            SCOPED_TRACE(server.name().toStdString() + (ownSession ? ", own session" : ", open connection"));
            const QString local = freshFolder("umask-dl-local");
            SessionClient<> t(server.port());
            if (!ownSession) {
                ASSERT_TRUE(t.logon());
            }
            ASSERT_TRUE(t.run([&](FTPSessionClass& s) {
                s.SetServerDirectoryPathName("/R");
                s.SetLocalDirectoryPathName(local + "/");
                ownSession ? s.StartGetDir() : s.GetDir();
            })) << t.why();
            EXPECT_TRUE(below(snapshot(local), "R/") == served)
                << diff(served, below(snapshot(local), "R/")).toStdString();
            const QMap<QByteArray, QByteArray> want{{"R", folder},     {"R/a", file},    {"R/.hidden", file},
                                                    {"R/E", folder},   {"R/S", folder},  {"R/S/b", file},
                                                    {"R/S/T", folder}, {"R/S/T/c", file}};
            EXPECT_EQ(modes(local), want);
        }
    }
}

// A chosen folder that is a link of the user's is taken by the download as
// by the upload, with a trailing "/" or without; a link met below it is
// still never followed.
TEST(TreeLocalFolders, AChosenFolderThatIsALinkIsTakenBothWays)
{
    const QString root = serverRoot("chosen-link-srv");
    makeFile(root, "R/a", "alpha");
    makeFile(root, "R/S/b", randomBytes(5000, 4));
    makeFolder(root, "up/1");
    makeFolder(root, "up/2");
    openForWriting(root, "up");
    FtpServer::Options options;
    options.writable = true;
    FtpServer server(FtpServer::Kind::Vsftpd, root, options);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    const Snapshot served = below(snapshot(root), "R/");

    const QString base = freshFolder("chosen-link");
    makeFile(base, "mine/Top/x", "ex");
    makeFile(base, "mine/Top/Sub/y", randomBytes(3000, 5));
    makeFolder(base, "outside");
    makeLink(base, "chosen", "mine");
    makeLink(base, "chosenTop", "mine/Top");
    const Snapshot sent = below(snapshot(base), "mine/Top/");

    SessionClient<> t(server.port());
    ASSERT_TRUE(t.logon());
    int run = 0;
    for (const QString& slash : {QString(), QStringLiteral("/")}) {
        SCOPED_TRACE(slash.isEmpty() ? "without a trailing /" : "with a trailing /");
        removeTree(base + "/mine/R");
        ASSERT_TRUE(t.run([&](FTPSessionClass& s) {
            s.SetServerDirectoryPathName("/R");
            s.SetLocalDirectoryPathName(base + "/chosen" + slash);
            s.GetDir();
        })) << t.why();
        EXPECT_TRUE(below(snapshot(base), "mine/R/") == served)
            << diff(served, below(snapshot(base), "mine/R/")).toStdString();

        const QString into = QStringLiteral("/up/%1").arg(++run);
        ASSERT_TRUE(t.cwd(into));
        ASSERT_TRUE(t.run([&](FTPSessionClass& s) {
            s.SetLocalDirectoryPathName(base + "/chosenTop" + slash);
            s.PutDir();
        })) << t.why();
        EXPECT_TRUE(below(snapshot(root), QFile::encodeName(into.mid(1)) + "/") == sent)
            << diff(sent, below(snapshot(root), QFile::encodeName(into.mid(1)) + "/")).toStdString();
    }

    // Below the chosen folder, the folder the walk would make is a link to
    // the outside: nothing is written through it.
    removeTree(base + "/mine/R");
    makeLink(base, "mine/R", "../outside");
    EXPECT_FALSE(t.run([&](FTPSessionClass& s) {
        s.SetServerDirectoryPathName("/R");
        s.SetLocalDirectoryPathName(base + "/chosen/");
        s.GetDir();
    }));
    EXPECT_TRUE(snapshot(base + "/outside").isEmpty()) << diff({}, snapshot(base + "/outside")).toStdString();
    // The links themselves are as they were.
    EXPECT_EQ(snapshot(base).value("chosen"), "-> mine");
    EXPECT_EQ(snapshot(base).value("chosenTop"), "-> mine/Top");
}

// A file downloaded again keeps the permission bits of the file it
// replaces, as if the download had been written into it: a private file
// stays private, an executable one executable. A new name gets what the
// umask leaves of 0666, and a link where a downloaded name goes is replaced
// by a regular file of that mode; what it led to is untouched. On every
// road, on both servers, under two umasks.
TEST(TreeLocalFolders, ADownloadThatReplacesAFileKeepsItsMode)
{
    if (rerunUnderUmasks({022, 077}))
        return;
    const mode_t mask = testUmask();
    const QByteArray fresh = "f" + QByteArray::number(0666 & ~mask, 8);
    const QString root = serverRoot("remode-srv");
    const QList<QByteArray> names = {"a.txt", ".env", "linked", "new.txt"};
    for (const QByteArray& name : names)
        makeFile(root, "M/" + name, "served " + name);
    servable(root);
    const Snapshot served = below(snapshot(root), "M/");

    enum class Road { Single, Batch, TreeOpenConnection, TreeOwnSession };
    const std::pair<Road, const char*> roads[] = {{Road::Single, "single downloads"},
                                                  {Road::Batch, "batch download"},
                                                  {Road::TreeOpenConnection, "tree, open connection"},
                                                  {Road::TreeOwnSession, "tree, own session"}};
    for (auto kind : {FtpServer::Kind::Vsftpd, FtpServer::Kind::Pyftpdlib}) {
        FtpServer server(kind, root);
        ASSERT_TRUE(server.started()) << server.failure().toStdString();
        for (const auto& [road, roadName] : roads) {
            SCOPED_TRACE(server.name().toStdString() + ", " + roadName);
            const QString local = freshFolder("remode-local");
            makeFile(local, "M/a.txt", "old a");
            makeFile(local, "M/.env", "old env");
            makeFile(local, "outside/secret", "secret");
            makeLink(local, "M/linked", "../outside/secret");
            const QByteArray in = QFile::encodeName(local);
            ::chmod(in + "/M/a.txt", 0600);
            ::chmod(in + "/M/.env", 0755);
            ::chmod(in + "/outside/secret", 0600);

            SessionClient<> t(server.port());
            bool ok = true;
            switch (road) {
            case Road::Single:
                ASSERT_TRUE(t.logon()) << t.why();
                ASSERT_TRUE(t.cwd("/M")) << t.why();
                t.session->SetLocalDirectoryPathName(local + "/M/");
                for (const QByteArray& name : names)
                    ok = t.get(QString::fromUtf8(name)) && ok;
                break;
            case Road::Batch:
                ok = t.run([&](FTPSessionClass& s) {
                    s.SetServerDirectoryPathName("/M");
                    s.SetLocalDirectoryPathName(local + "/M/");
                    for (const QByteArray& name : names)
                        s.AddFileName(QString::fromUtf8(name));
                    s.StartGetFile();
                });
                break;
            case Road::TreeOpenConnection:
            case Road::TreeOwnSession:
                if (road == Road::TreeOpenConnection) {
                    ASSERT_TRUE(t.logon()) << t.why();
                }
                ok = t.run([&](FTPSessionClass& s) {
                    s.SetServerDirectoryPathName("/M");
                    s.SetLocalDirectoryPathName(local + "/");
                    road == Road::TreeOwnSession ? s.StartGetDir() : s.GetDir();
                });
                break;
            }
            EXPECT_TRUE(ok) << t.why();
            EXPECT_TRUE(below(snapshot(local), "M/") == served)
                << diff(served, below(snapshot(local), "M/")).toStdString();
            // The folders were the test's own.
            QMap<QByteArray, QByteArray> got = modes(local);
            got.remove("M");
            got.remove("outside");
            const QMap<QByteArray, QByteArray> want{{"M/a.txt", "f600"},
                                                    {"M/.env", "f755"},
                                                    {"M/linked", fresh},
                                                    {"M/new.txt", fresh},
                                                    {"outside/secret", "f600"}};
            EXPECT_EQ(got, want);
            EXPECT_EQ(readFile(local + "/outside/secret"), "secret");
        }
    }
}
