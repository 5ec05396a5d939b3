// The session against real FTP servers on loopback: logon and logoff, plain
// and with explicit TLS, and the main road (change directory, name list,
// download) over passive and active data channels.

#include "tests/support/FtpSession.h"

#include "core/Globals.h"
#include "ftp/core/FTP.h"
#include "ftp/core/FTPSessionClass.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace testsupport;

namespace {

struct ServerTree {
    QString root;
    QByteArray big;
    QByteArray hex;
};

ServerTree makeTree()
{
    ServerTree t;
    t.root = serverRoot(QStringLiteral("ftproot"));
    // CR, LF and every other byte value: an image transfer must not touch them.
    t.big = randomBytes(300 * 1024 + 17, 7);
    t.hex = ":0408000001020304EA\r\n:00000001FF\r\n";
    const QString fw = t.root + "/QM27DT/firmware";
    QDir().mkpath(fw);
    for (const QString& d : {t.root + "/QM27DT", fw})
        QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                     QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                     QFileDevice::ExeOther);
    writeFile(fw + "/xmcu0123.hex", t.hex);
    writeFile(fw + "/big.bin", t.big);
    writeFile(fw + "/empty.bin", QByteArray());
    writeFile(fw + "/qm27DTfwnotes.rtf", "{\\rtf1 notes}");
    return t;
}

using Client = SessionClient<>;

// A server of the test's kind over a fresh tree, and a session for it that
// has not logged on yet.
class RealServer : public ::testing::TestWithParam<FtpServer::Kind> {
protected:
    void SetUp() override { start({}); }
    void start(const FtpServer::Options& options)
    {
        tree = makeTree();
        server = std::make_unique<FtpServer>(GetParam(), tree.root, options);
        ASSERT_TRUE(server->started()) << server->failure().toStdString();
        client = std::make_unique<Client>(server->port());
    }
    ServerTree tree;
    std::unique_ptr<FtpServer> server;
    std::unique_ptr<Client> client;
};

}  // namespace

TEST_P(RealServer, LogsOnListsAndDownloadsOverPassiveAndActiveChannels)
{
    StatusRecorder shown(false);
    Client& c = *client;

    ASSERT_TRUE(c.logon()) << c.why();
    EXPECT_EQ(shown.lines, QStringList({"Connecting to " + FTP::FirmwareServerHost +
                                            ". Please be patient, this takes a few seconds.",
                                        "Connected to Tarnwell server."}));
    ASSERT_TRUE(c.cwd("/QM27DT/firmware")) << c.why();

    for (bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        c.session->PassiveMode = passive;
        ASSERT_TRUE(c.nlst()) << c.why();
        EXPECT_EQ(c.listedNames(), QStringList({"big.bin", "empty.bin", "qm27DTfwnotes.rtf", "xmcu0123.hex"}));

        QFile::remove(c.folder + "/big.bin");
        ASSERT_TRUE(c.get("big.bin")) << c.why();
        EXPECT_EQ(readFile(c.folder + "/big.bin"), tree.big);
        ASSERT_TRUE(c.get("empty.bin")) << c.why();
        EXPECT_TRUE(QFileInfo(c.folder + "/empty.bin").isFile());
        EXPECT_EQ(QFileInfo(c.folder + "/empty.bin").size(), 0);
    }
    // Nothing but the downloaded files: no temporary leftovers.
    EXPECT_EQ(QDir(c.folder).entryList(QDir::Files | QDir::Hidden), QStringList({"big.bin", "empty.bin"}));
    EXPECT_TRUE(c.status->errors.isEmpty());
}

TEST_P(RealServer, RefusedChangeOfDirectoryLeavesTheConnectionUsable)
{
    Client& c = *client;
    ASSERT_TRUE(c.logon()) << c.why();
    EXPECT_FALSE(c.cwd("/no/such/dir"));
    ASSERT_EQ(c.status->errors.size(), 1);
    EXPECT_TRUE(c.status->errors[0].startsWith("Error: 550")) << c.status->errors[0].toStdString();
    // No line break trails the reply it quotes.
    EXPECT_FALSE(c.status->errors[0].endsWith("\n"));
    EXPECT_TRUE(c.cwd("/QM27DT/firmware"));
    EXPECT_TRUE(c.get("xmcu0123.hex"));
    EXPECT_EQ(readFile(c.folder + "/xmcu0123.hex"), tree.hex);
}

TEST_P(RealServer, LogoffSaysReadyOnceAndNoTimeOutFollows)
{
    StatusRecorder shown(false);
    Client& c = *client;
    ASSERT_TRUE(c.logon()) << c.why();
    c.session->Timeout = std::chrono::milliseconds(400);
    ASSERT_TRUE(c.run([](FTPSessionClass& s) { s.Logoff(); })) << c.why();
    // Well past the inactivity limit: the ended operation stays quiet.
    pump(1200ms);
    EXPECT_EQ(shown.count("Ready"), 1);
    EXPECT_TRUE(c.status->errors.isEmpty());
    EXPECT_EQ(c.status->successes, QStringList({"Connected to Tarnwell server.", "Logoff Complete."}));
}

TEST_P(RealServer, PasswordNeverReachesTheLog)
{
    StatusRecorder all(true);
    Client& c = *client;
    ASSERT_TRUE(c.logon()) << c.why();
    EXPECT_TRUE(all.contains("PASS"));
    EXPECT_FALSE(all.joined().contains(kTestPassword)) << all.joined().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServer, ::testing::Values(FtpServer::Kind::Vsftpd, FtpServer::Kind::Pyftpdlib),
                         [](const auto& info) {
                             return info.param == FtpServer::Kind::Vsftpd ? std::string("vsftpd")
                                                                          : std::string("pyftpdlib");
                         });

// The same with explicit TLS offered and asked for.
class TlsServer : public RealServer {
protected:
    void SetUp() override
    {
        FtpServer::Options options;
        options.tls = true;
        start(options);
        if (client)
            client->session->FTPS = true;
    }
};

TEST_P(TlsServer, ListingAndDownloadOverTlsGiveTheServersBytes)
{
    Client& c = *client;
    c.session->TlsCaFile = testCertificate().certFile;
    ASSERT_TRUE(c.logon()) << c.why();
    EXPECT_TRUE(c.status->responses.contains("AUTH TLS"));
    EXPECT_TRUE(c.status->responses.contains("PROT P"));
    ASSERT_TRUE(c.cwd("/QM27DT/firmware")) << c.why();
    for (bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        c.session->PassiveMode = passive;
        ASSERT_TRUE(c.nlst()) << c.why();
        EXPECT_EQ(c.listedNames(), QStringList({"big.bin", "empty.bin", "qm27DTfwnotes.rtf", "xmcu0123.hex"}));
        ASSERT_TRUE(c.get("big.bin")) << c.why();
        EXPECT_EQ(readFile(c.folder + "/big.bin"), tree.big);
    }
    ASSERT_TRUE(c.run([](FTPSessionClass& s) { s.Logoff(); })) << c.why();
}

TEST_P(TlsServer, UntrustedCertificateEndsTheLogonWithAnError)
{
    Client& c = *client;
    // No extra CA: the self-signed certificate is unknown.
    c.session->Timeout = std::chrono::milliseconds(3000);
    EXPECT_FALSE(c.logon());
    ASSERT_EQ(c.status->errors.size(), 1);
    EXPECT_TRUE(c.status->errors[0].startsWith("Error: ")) << c.status->errors[0].toStdString();
    EXPECT_FALSE(c.status->responses.contains("PASS"));
}

// pyftpdlib's TLS data channels fail with Debian's pyOpenSSL, so explicit
// TLS is checked against vsftpd only.
INSTANTIATE_TEST_SUITE_P(Servers, TlsServer, ::testing::Values(FtpServer::Kind::Vsftpd),
                         [](const auto&) { return std::string("vsftpd"); });
