// The single-file operations, on the open connection and in sessions of
// their own, ask for a data channel only right before the listing or
// transfer command that uses it, and none for a command that carries no
// data: vsftpd with TLS forced takes a channel left unused for the next
// transfer's failure, and a server that holds every command until the data
// connection comes (as Twisted's does) would wait for it.

#include "ftp/core/FTPSessionClass.h"
#include "tests/support/FtpSession.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <functional>

using namespace testsupport;

namespace {

// One operation of the table: how it starts, and whether it did its work.
struct Operation {
    const char* name;
    bool ownSession;
    std::function<void(FTPSessionClass&)> start;
    std::function<bool()> done;
};

// A server folder /pub and a local folder holding what the table's
// operations work on.
struct Site {
    QString pub;
    QString local = freshFolder("single-local");
    QByteArray bytes = randomBytes(70000, 21);

    explicit Site(const QString& root) : pub(root + "/pub")
    {
        QDir().mkpath(pub);
        // vsftpd's anonymous user writes only in a folder open to all.
        ::chmod(QFile::encodeName(pub).constData(), 0777);
        for (const char* name : {"get.bin", "own1.bin", "own2.bin", "resume.bin"})
            serverFile(pub + "/" + name, bytes);
        serverFile(pub + "/resume-up.bin", bytes.left(30000));
        for (const char* name : {"del.txt", "own-del1.txt", "own-del2.txt", "ren.txt", "own-ren.txt"})
            serverFile(pub + "/" + name, name);
        for (const char* name : {"put.bin", "own-put1.bin", "own-put2.bin", "resume-up.bin"})
            writeFile(local + "/" + name, bytes);
        writeFile(local + "/resume.bin", bytes.left(20000));
    }
    bool fetched(const char* name) const { return readFile(local + "/" + name) == bytes; }
    bool stored(const char* name) const { return readFile(pub + "/" + name) == bytes; }
    bool gone(const char* name) const { return !QFileInfo::exists(pub + "/" + name); }

    std::vector<Operation> operations() const
    {
        const auto queue = [](QStringList names, std::function<void(FTPSessionClass&)> then) {
            return [names, then](FTPSessionClass& s) {
                for (const QString& n : names)
                    s.AddFileName(n);
                then(s);
            };
        };
        return {
            {"get", false, queue({"get.bin"}, &FTPSessionClass::GetSingleFile), [this] { return fetched("get.bin"); }},
            {"resumed get", false, queue({"resume.bin"}, &FTPSessionClass::RestartGetSingleFile),
             [this] { return fetched("resume.bin"); }},
            {"put", false, queue({"put.bin"}, &FTPSessionClass::PutSingleFile), [this] { return stored("put.bin"); }},
            {"resumed put", false, queue({"resume-up.bin"}, &FTPSessionClass::RestartPutSingleFile),
             [this] { return stored("resume-up.bin"); }},
            {"list", false, &FTPSessionClass::GetDirList, [] { return true; }},
            {"delete", false, queue({"del.txt"}, &FTPSessionClass::DeleteSingleFile),
             [this] { return gone("del.txt"); }},
            // The new name first, the old one last.
            {"rename", false, queue({"ren-new.txt", "ren.txt"}, &FTPSessionClass::RenameSingleFile),
             [this] { return gone("ren.txt") && QFileInfo::exists(pub + "/ren-new.txt"); }},
            {"status", false, &FTPSessionClass::GetStatus, [] { return true; }},
            {"system", false, &FTPSessionClass::GetSystemInfo, [] { return true; }},
            {"get", true, queue({"own1.bin", "own2.bin"}, &FTPSessionClass::StartGetFile),
             [this] { return fetched("own1.bin") && fetched("own2.bin"); }},
            {"put", true, queue({"own-put1.bin", "own-put2.bin"}, &FTPSessionClass::StartPutFile),
             [this] { return stored("own-put1.bin") && stored("own-put2.bin"); }},
            {"list", true, &FTPSessionClass::StartGetDirList, [] { return true; }},
            {"delete", true, queue({"own-del1.txt", "own-del2.txt"}, &FTPSessionClass::StartDeleteFile),
             [this] { return gone("own-del1.txt") && gone("own-del2.txt"); }},
            {"rename", true, queue({"own-ren-new.txt", "own-ren.txt"}, &FTPSessionClass::StartRenameFile),
             [this] { return gone("own-ren.txt") && QFileInfo::exists(pub + "/own-ren-new.txt"); }},
        };
    }
};

struct Road {
    bool passive = true;
    // The session's own settings (TLS, say).
    std::function<void(FTPSessionClass&)> setUp = [](FTPSessionClass&) {};
    // Each operation ends within this; the session's time-out is 30 s.
    std::chrono::milliseconds within = std::chrono::seconds(30);
};

// Every operation of the table, one after another on one open connection
// (and each own-session one on connections of its own), against `server`:
// each does its work, uses every channel it asks for at once, and ends in
// time.
void runTable(const FtpServer& server, const QString& root, const Road& road)
{
    const Site site(root);
    SessionClient<> open(server.port(), std::chrono::seconds(30));
    const auto prepare = [&](SessionClient<>& t) {
        road.setUp(*t.session);
        t.session->SetLocalDirectoryPathName(site.local + "/");
        t.session->SetServerDirectoryPathName("/pub");
        if (!road.passive) {
            const int first = freePortRun(16);
            ASSERT_GT(first, 0);
            t.session->SetDataPortRange(first, first + 15);
            t.session->DataPort = first;
        }
        t.session->PassiveMode = road.passive;
    };
    prepare(open);
    ASSERT_TRUE(open.logon()) << open.why();
    ASSERT_TRUE(open.cwd("/pub")) << open.why();
    for (const Operation& op : site.operations()) {
        SCOPED_TRACE(std::string(op.name) + (op.ownSession ? ", own session" : ", open connection"));
        SessionClient<> own(server.port(), std::chrono::seconds(30));
        prepare(own);
        SessionClient<>& t = op.ownSession ? own : open;
        t.clear();
        QElapsedTimer took;
        took.start();
        EXPECT_TRUE(t.run(op.start, std::chrono::seconds(40))) << t.why();
        EXPECT_LT(took.elapsed(), road.within.count()) << t.why();
        EXPECT_TRUE(op.done()) << t.why();
        EXPECT_EQ(unusedChannel(t.commands()), "") << t.commands().join('|').toStdString();
    }
}

}  // namespace

TEST(SingleFileChannels, EachOperationUsesItsChannelAtOnceOnBothServersInBothModes)
{
    for (const FtpServer::Kind kind : {FtpServer::Kind::Vsftpd, FtpServer::Kind::Pyftpdlib}) {
        for (const bool passive : {true, false}) {
            SCOPED_TRACE(std::string(kind == FtpServer::Kind::Vsftpd ? "vsftpd" : "pyftpdlib") +
                         (passive ? ", passive" : ", active"));
            const QString root = freshFolder("single-srv");
            FtpServer::Options options;
            options.writable = true;
            FtpServer server(kind, root, options);
            ASSERT_TRUE(server.started()) << server.failure().toStdString();
            Road road;
            road.passive = passive;
            runTable(server, root, road);
        }
    }
}

// vsftpd with TLS forced on every data channel, where a channel left unused
// is closed in a way the next transfer can take for its own failure: every
// operation in turn, each channel used at once.
TEST(SingleFileChannels, TlsForcedVsftpdTakesOneOperationAfterAnother)
{
    for (const bool reuse : {false, true}) {
        for (const bool passive : {true, false}) {
            SCOPED_TRACE(std::string(reuse ? "TLS session reuse required" : "TLS session reuse not required") +
                         (passive ? ", passive" : ", active"));
            const QString root = freshFolder("single-tls");
            FtpServer server(FtpServer::Kind::Vsftpd, root, tlsForcedOptions(reuse));
            ASSERT_TRUE(server.started()) << server.failure().toStdString();
            Road road;
            road.setUp = requireTls;
            road.passive = passive;
            runTable(server, root, road);
        }
    }
}

// The server holds every command after PASV until the data connection comes:
// each operation still ends at once, far short of its time-out.
TEST(SingleFileChannels, AServerThatHoldsCommandsUntilTheDataConnectionAnswersEachAtOnce)
{
    const QString root = freshFolder("single-hold");
    FtpServer::Options options;
    options.writable = true;
    options.holdUntilData = true;
    FtpServer server(FtpServer::Kind::Pyftpdlib, root, options);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    Road road;
    road.within = std::chrono::seconds(10);
    runTable(server, root, road);
}
