// Trees that go wrong half-way on real servers: a DELE or RMD the server
// refuses, a server that goes away in the middle of a download, a local file
// that changes between the plan and its upload, and a folder of 10,000
// files.

#include "TreeFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using namespace testsupport;
using namespace treetest;

namespace {

// Runs `hook` once, when the session reports `status` for the first time.
class HookedStatus : public RecordingStatus {
public:
    HookedStatus(FTPSessionClass* s, QString status, std::function<void()> hook)
        : RecordingStatus(s), m_status(std::move(status)), m_hook(std::move(hook))
    {
    }
    void Status_FTP(const QString& t) override
    {
        RecordingStatus::Status_FTP(t);
        if (m_hook && t == m_status)
            std::exchange(m_hook, nullptr)();
    }

private:
    QString m_status;
    std::function<void()> m_hook;
};

}  // namespace

// vsftpd writes as the "ftp" user: a file in a folder that user may not
// change cannot be deleted, nor can that folder be removed.
TEST(TreeBadInput, RefusedDeleteStopsTheWalkThere)
{
    const QString root = serverRoot("bad-del");
    makeFile(root, "x/T/a", "a");
    makeFile(root, "x/T/locked/z", "z");
    makeFile(root, "x/T/m/n", "n");
    makeFile(root, "x/keep", "k");
    openForWriting(root, "x");
    ::chmod(QFile::encodeName(root + "/x/T/locked").constData(), 0755);
    FtpServer::Options options;
    options.writable = true;
    FtpServer server(FtpServer::Kind::Vsftpd, root, options);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    SessionClient<> t(server.port());
    ASSERT_TRUE(t.run([](FTPSessionClass& s) {
        s.SetServerDirectoryPathName("/x/T");
        s.StartDeleteDir();
    }) == false);
    // Sorted listing: "m" is taken last listed first, so after "m" is gone
    // the walk reaches "locked", where DELE z is refused.
    EXPECT_TRUE(t.lastError().startsWith("Error: 550")) << t.lastError().toStdString();
    const QStringList c = t.commands();
    EXPECT_EQ(c.last(), "DELE /x/T/locked/z");
    EXPECT_TRUE(c.contains("RMD /x/T/m"));
    const Snapshot want = {
        {"x", "<dir>"}, {"x/keep", "k"}, {"x/T", "<dir>"}, {"x/T/locked", "<dir>"}, {"x/T/locked/z", "z"}};
    EXPECT_TRUE(snapshot(root) == want) << diff(want, snapshot(root)).toStdString();
    EXPECT_EQ(t.session->commandSocket(), nullptr);
}

TEST(TreeBadInput, ServerGoneMidWalkLeavesNoPartialFile)
{
    const QString root = serverRoot("bad-cut");
    makeFile(root, "R/a.bin", randomBytes(200000, 1));
    makeFile(root, "R/b.bin", randomBytes(200000, 2));
    makeFile(root, "old/R/a.bin", "the file a download would replace");
    FtpServer::Options options;
    options.throttle = 50000;
    FtpServer server(FtpServer::Kind::Pyftpdlib, root, options);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    const QString local = serverRoot("bad-cut-local");
    makeFile(local, "R/a.bin", "the file a download would replace");
    makeFile(local, "R/b.bin", "the file a download would replace");
    SessionClient<> t(server.port());
    auto hooked = std::make_unique<HookedStatus>(t.session.get(), QStringLiteral("Get file /R/b.bin"),
                                                 [&server] { server.kill(); });
    t.status = hooked.get();
    t.session->FTPStatusInstance = std::move(hooked);
    const Snapshot before = snapshot(local);
    EXPECT_FALSE(t.run([&](FTPSessionClass& s) {
        s.SetServerDirectoryPathName("/R");
        s.SetLocalDirectoryPathName(local + "/");
        s.StartGetDir();
    }));
    EXPECT_TRUE(t.lastError().startsWith("Error")) << t.lastError().toStdString();
    // The old files stay whole, and no temporary file is left behind.
    EXPECT_TRUE(snapshot(local) == before) << diff(before, snapshot(local)).toStdString();
}

TEST(TreeBadInput, FileChangedAfterThePlanIsNoted)
{
    const QString root = serverRoot("bad-grow");
    makeFolder(root, "up");
    openForWriting(root, "up");
    const QString local = serverRoot("bad-grow-local");
    makeFile(local, "T/grows.txt", "12345");
    makeFile(local, "T/UP/*star", "a folder called UP and a file called *star are just names");
    FtpServer::Options options;
    options.writable = true;
    FtpServer server(FtpServer::Kind::Vsftpd, root, options);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    SessionClient<> t(server.port());
    // After the plan is made, before anything is sent.
    auto hooked = std::make_unique<HookedStatus>(t.session.get(), QStringLiteral("Change transfer type."), [&local] {
        QFile f(local + "/T/grows.txt");
        f.open(QIODevice::Append);
        f.write("6789");
    });
    t.status = hooked.get();
    t.session->FTPStatusInstance = std::move(hooked);
    ASSERT_TRUE(t.run([&](FTPSessionClass& s) {
        s.SetServerDirectoryPathName("/up");
        s.SetLocalDirectoryPathName(local + "/T/");
        s.StartPutDir();
    })) << t.lastError().toStdString();
    EXPECT_EQ(t.status->statuses.filter("Changed while it was sent (5 bytes planned, 9 sent): ").size(), 1)
        << t.status->statuses.join('\n').toStdString();
    const Snapshot want = below(snapshot(local), "T/");
    EXPECT_TRUE(below(snapshot(root), "up/") == want) << diff(want, below(snapshot(root), "up/")).toStdString();
}

TEST(TreeBadInput, TenThousandFilesInOneFolder)
{
    const QString root = serverRoot("bad-many");
    for (int i = 0; i < 10000; ++i)
        makeFile(root, "M/f" + QByteArray::number(i), i % 1000 ? QByteArray() : QByteArray::number(i));
    FtpServer server(FtpServer::Kind::Vsftpd, root);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    const QString local = serverRoot("bad-many-local") + "/";
    SessionClient<> t(server.port());
    ASSERT_TRUE(t.run(
        [&](FTPSessionClass& s) {
            s.SetServerDirectoryPathName("/M");
            s.SetLocalDirectoryPathName(local);
            s.StartGetDir();
        },
        std::chrono::minutes(5)))
        << t.lastError().toStdString();
    EXPECT_EQ(QDir(local + "M").entryList(QDir::Files).size(), 10000);
    EXPECT_EQ(snapshot(local).value("M/f5000"), "5000");
}
