// Uploads, resumed transfers and the commands behind a data channel on the
// open connection, against vsftpd and pyftpdlib on loopback.

#include "ftp/core/FTPDataSocket.h"
#include "ftp/core/FTPSessionClass.h"
#include "tests/support/FtpSession.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

using namespace testsupport;

namespace {

// Runs every test below once per server kind on a session that is already logged on. SetUp() makes
// a writable folder and moves the session into it, so the tests name files without a path: the
// local side is client->folder, the server side is pub.
class Transfers : public LoggedOnSessionTest, public ::testing::WithParamInterface<FtpServer::Kind> {
protected:
    FtpServer::Kind serverKind() const override { return GetParam(); }
    void SetUp() override
    {
        LoggedOnSessionTest::SetUp();
        // A fatal assertion in the base SetUp() only returns from that function. Without this
        // check the lines below would go on with a server or client that may not be there.
        if (HasFatalFailure())
            return;
        // vsftpd writes only where its anonymous user may.
        pub = root + "/pub";
        // The folder has to exist before its mode is changed, and the mode is set in a step of its
        // own because mkpath() is subject to the umask.
        QDir().mkpath(pub);
        ::chmod(QFile::encodeName(pub).constData(), 0777);
        ASSERT_TRUE(client->cwd("/pub")) << client->why();
    }
    // Uploads a file from client->folder into the session's current server directory. The mode
    // stays set on the session after the call, so each call states the mode it wants.
    bool put(const QString& name, bool passive = true)
    {
        return client->run([&](FTPSessionClass& s) {
            s.PassiveMode = passive;
            s.AddFileName(name);
            s.PutSingleFile();
        });
    }
    // The mirror of put(): the file of that name lands in client->folder.
    bool get(const QString& name, bool passive = true)
    {
        return client->run([&](FTPSessionClass& s) {
            s.PassiveMode = passive;
            s.AddFileName(name);
            s.GetSingleFile();
        });
    }
    // Polls, because a socket may finish closing only as events are handled. Both states count: a
    // connection may be gone while an active-mode listener still waits. The pointer is used
    // unchecked, which suits the open connection; an operation in a session of its own leaves
    // dataSocket() null at its end.
    bool dataChannelClosed() const
    {
        FTPDataSocket* data = session->dataSocket();
        return waitUntil([data] { return !data->IsConnected() && !data->isListening(); });
    }
    QString pub;
};

}  // namespace

TEST_P(Transfers, UploadsAndDownloadsAreByteExact)
{
    struct Case {
        int size;
        bool passive;
    };
    // The sizes cover nothing at all, a single byte, the values just below, at and just above
    // 2048, and a file of 5 MiB. Active mode repeats two of the larger ones.
    const Case cases[] = {{0, true},
                          {1, true},
                          {2047, true},
                          {2048, true},
                          {2049, true},
                          {2049, false},
                          {5 * 1024 * 1024, true},
                          {5 * 1024 * 1024, false}};
    for (const Case& c : cases) {
        // The letter keeps the two modes of one size apart: 2049 bytes give f2049p.bin and
        // f2049a.bin.
        const QString name = QStringLiteral("f%1%2.bin").arg(c.size).arg(c.passive ? "p" : "a");
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = randomBytes(c.size, quint32(c.size) + 1);
        writeFile(client->folder + "/" + name, bytes);
        ASSERT_TRUE(put(name, c.passive)) << client->why();
        EXPECT_EQ(status->successes.last(), "File Transfer Complete.");
        EXPECT_EQ(readFile(pub + "/" + name), bytes);

        // With the local source gone, the bytes compared below can only have come back from the
        // server.
        QFile::remove(client->folder + "/" + name);
        ASSERT_TRUE(get(name, c.passive)) << client->why();
        EXPECT_EQ(readFile(client->folder + "/" + name), bytes);
    }
    // The upload sets the type before it opens the channel.
    EXPECT_TRUE(inOrder(status->responses, {"TYPE I", "PASV", "STOR f0p.bin"})) << client->why();
    // Nothing clears the errors between the cases, so this covers all the uploads and downloads
    // above.
    EXPECT_TRUE(status->errors.isEmpty()) << client->why();
}

TEST_P(Transfers, ResumesFromTheMiddleByteExact)
{
    // The two parts differ in length: 150000 bytes are in place and 150001 are still to come. A
    // resume from the wrong offset therefore shows in the size as well as in the bytes.
    const QByteArray whole = randomBytes(300001, 11);
    const QByteArray half = whole.left(150000);

    serverFile(pub + "/up.bin", half);
    writeFile(client->folder + "/up.bin", whole);
    ASSERT_TRUE(client->run([](FTPSessionClass& s) {
        s.AddFileName("up.bin");
        s.RestartPutSingleFile();
    })) << client->why();
    EXPECT_EQ(readFile(pub + "/up.bin"), whole);
    EXPECT_TRUE(inOrder(status->responses, {"TYPE I", "SIZE up.bin", "PASV", "REST 150000", "STOR up.bin"}))
        << client->why();

    // For a download the local file holds the first part, and its length of 150000 becomes the
    // offset in REST and in RestartByteCount.
    serverFile(pub + "/down.bin", whole);
    writeFile(client->folder + "/down.bin", half);
    ASSERT_TRUE(client->run([](FTPSessionClass& s) {
        s.AddFileName("down.bin");
        s.RestartGetSingleFile();
    })) << client->why();
    EXPECT_EQ(readFile(client->folder + "/down.bin"), whole);
    EXPECT_EQ(session->RestartByteCount, 150000);
    EXPECT_TRUE(inOrder(status->responses, {"TYPE I", "SIZE down.bin", "PASV", "REST 150000", "RETR down.bin"}))
        << client->why();
}

// DELE, STAT and SYST carry nothing over a data channel: none is asked for
// (a strict server would hold them until it came), in either mode.
TEST_P(Transfers, CommandsThatCarryNoDataAskForNoChannel)
{
    // Looks through everything logged since the fixture began, as this test never clears the
    // responses. A channel asked for by an earlier command would therefore still be found by a
    // later check.
    const auto noChannel = [this] { return status->responses.filter(QRegularExpression("^(PASV|PORT )")).isEmpty(); };
    serverFile(pub + "/gone.txt", "x");
    ASSERT_TRUE(client->run([](FTPSessionClass& s) {
        s.AddFileName("gone.txt");
        s.DeleteSingleFile();
    })) << client->why();
    EXPECT_EQ(status->successes.last(), "File has been deleted.");
    EXPECT_FALSE(QFileInfo::exists(pub + "/gone.txt"));
    EXPECT_TRUE(inOrder(status->responses, {"TYPE I", "DELE gone.txt"}));
    EXPECT_TRUE(noChannel()) << client->why();
    EXPECT_TRUE(dataChannelClosed());

    ASSERT_TRUE(client->run([](FTPSessionClass& s) { s.GetStatus(); })) << client->why();
    EXPECT_EQ(status->successes.last(), "System information received.");
    // The space after the code marks the last line of a reply; earlier lines of a multi-line one
    // may begin with "211-". The operation must therefore have read the answer to its end.
    EXPECT_TRUE(status->responses.last().startsWith("211 ")) << client->why();
    EXPECT_TRUE(noChannel()) << client->why();
    EXPECT_TRUE(dataChannelClosed());

    // Nor does anything listen in active mode.
    ASSERT_TRUE(client->run([](FTPSessionClass& s) {
        // This stays set on the session, which is why the next operation switches passive mode
        // back on.
        s.PassiveMode = false;
        s.GetSystemInfo();
    })) << client->why();
    EXPECT_TRUE(status->responses.last().startsWith("215 ")) << client->why();
    EXPECT_TRUE(noChannel()) << client->why();
    EXPECT_TRUE(dataChannelClosed());

    EXPECT_FALSE(client->run([](FTPSessionClass& s) {
        s.PassiveMode = true;
        s.AddFileName("never-was.txt");
        s.DeleteSingleFile();
    }));
    // The operations before this one have left no error behind, so the refused deletion accounts
    // for the single entry.
    ASSERT_EQ(status->errors.size(), 1);
    EXPECT_TRUE(status->errors[0].startsWith("Error: 550")) << client->why();
    EXPECT_TRUE(dataChannelClosed());
}

TEST_P(Transfers, BadLocalNamesEndBeforeTheServerIsAsked)
{
    // The error text does two jobs: it is the expected message, and the name to queue is cut out
    // of it.
    struct Case {
        const char* name;
        std::function<void(FTPSessionClass&)> start;
        const char* error;
    };
    const Case cases[] = {
        {"missing upload source", [](FTPSessionClass& s) { s.PutSingleFile(); }, "Cannot open file: nothere.bin"},
        {"upload name that is a path", [](FTPSessionClass& s) { s.PutSingleFile(); }, "Cannot Find File: ../x.bin"},
        {"resume without a local part", [](FTPSessionClass& s) { s.RestartGetSingleFile(); },
         "Error writing local file: <folder>/nothere.bin (No such file or directory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        status->errors.clear();
        status->responses.clear();
        // Takes what follows the first ": ". For the resume case that is "<folder>/nothere.bin (No
        // such file or directory)"; dropping the nine characters of "<folder>/" and keeping the
        // text up to the first space leaves "nothere.bin".
        QString file = QString(c.error).section(": ", 1);
        if (file.startsWith("<folder>/"))
            file = file.mid(9).section(' ', 0, 0);
        EXPECT_FALSE(client->run([&](FTPSessionClass& s) {
            s.AddFileName(file);
            c.start(s);
        }));
        EXPECT_EQ(status->errors, QStringList({QString(c.error).replace("<folder>", client->folder)}));
        // Only commands that concern one file's content or size are ruled out here; a TYPE sent
        // beforehand would not fail the case.
        EXPECT_TRUE(status->responses.filter(QRegularExpression("^(STOR|RETR|REST|SIZE) ")).isEmpty()) << client->why();
    }
    EXPECT_EQ(QDir(pub).entryList(QDir::Files).size(), 0);
    // The connection is still good for the next operation.
    writeFile(client->folder + "/after.bin", "after");
    EXPECT_TRUE(put("after.bin")) << client->why();
}

INSTANTIATE_TEST_SUITE_P(Servers, Transfers, ::testing::Values(FtpServer::Kind::Vsftpd, FtpServer::Kind::Pyftpdlib),
                         [](const auto& info) {
                             // GoogleTest needs a different name for each parameter, made of
                             // letters, digits and underscores. Any kind other than Vsftpd is
                             // called pyftpdlib here, so a third kind needs a branch of its own.
                             return std::string(info.param == FtpServer::Kind::Vsftpd ? "vsftpd" : "pyftpdlib");
                         });

namespace {

// Uploads over protected data channels. The server's TLS session tickets
// arrive on a channel that only carries our bytes; closing it with them
// unread once cut the stored file short.
class TlsUpload : public ::testing::TestWithParam<FtpServer::Kind> {};

}  // namespace

// Starts its own TLS server and client, since the fixture holds nothing but the server kind.
TEST_P(TlsUpload, StoredFileIsByteExact)
{
    const QString root = serverRoot(QStringLiteral("tlsroot"));
    const QString pub = root + "/pub";
    QDir().mkpath(pub);
    ::chmod(QFile::encodeName(pub).constData(), 0777);
    FtpServer::Options options;
    options.writable = true;
    options.tls = true;
    FtpServer server(GetParam(), root, options);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    SessionClient<> client(server.port());
    // Both settings have to be in place before logon(), which is where TLS is negotiated. The test
    // certificate serves as the CA file that the server is checked against.
    client.session->FTPS = true;
    client.session->TlsCaFile = testCertificate().certFile;
    ASSERT_TRUE(client.logon()) << client.why();
    // Shows that protection of the data channels was asked for; an upload in the clear could match
    // byte for byte too.
    EXPECT_TRUE(client.status->responses.contains("PROT P"));
    ASSERT_TRUE(client.cwd("/pub")) << client.why();

    struct Case {
        int size;
        bool passive;
    };
    const Case cases[] = {{0, true}, {1, true}, {2049, false}, {300000, true}, {300000, false}};
    for (const Case& c : cases) {
        // pyftpdlib drops an active protected data channel before its
        // handshake: active mode is checked on vsftpd.
        if (!c.passive && GetParam() == FtpServer::Kind::Pyftpdlib)
            continue;
        const QString name = QStringLiteral("t%1%2.bin").arg(c.size).arg(c.passive ? "p" : "a");
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = randomBytes(c.size, quint32(c.size) + 7);
        writeFile(client.folder + "/" + name, bytes);
        ASSERT_TRUE(client.run([&](FTPSessionClass& s) {
            s.PassiveMode = c.passive;
            s.AddFileName(name);
            s.PutSingleFile();
        })) << client.why();
        // The reported success is not enough by itself, so the stored bytes are compared as well.
        EXPECT_EQ(client.status->successes.last(), "File Transfer Complete.");
        EXPECT_EQ(readFile(pub + "/" + name), bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, TlsUpload, ::testing::Values(FtpServer::Kind::Vsftpd, FtpServer::Kind::Pyftpdlib),
                         [](const auto& info) {
                             return std::string(info.param == FtpServer::Kind::Vsftpd ? "vsftpd" : "pyftpdlib");
                         });

namespace {

class ServerThatIgnoresRest : public LoggedOnSessionTest {
protected:
    FtpServer::Options serverOptions() const override
    {
        // Starts from the base options and changes one switch, so a change to the base fixture's
        // options carries over to this one.
        FtpServer::Options options = LoggedOnSessionTest::serverOptions();
        options.ignoreRest = true;
        return options;
    }
};

}  // namespace

TEST_F(ServerThatIgnoresRest, ResumedDownloadNeverDoublesTheFile)
{
    // The local part has 40000 bytes. As the server passes over the restart offset, it sends all
    // 100000 from the beginning, and 40000 + 100000 gives the 140000 in the message. Comparing
    // that sum with the server's size is what exposes the doubled start.
    const QByteArray whole = randomBytes(100000, 5);
    serverFile(root + "/d.bin", whole);
    writeFile(client->folder + "/d.bin", whole.left(40000));
    EXPECT_FALSE(client->run([](FTPSessionClass& s) {
        s.AddFileName("d.bin");
        s.RestartGetSingleFile();
    }));
    EXPECT_EQ(status->errors,
              QStringList({"Error: The resumed download of d.bin came to 140000 bytes, but the server's file has "
                           "100000; the local file was left as it was."}));
    // The 40000 bytes must survive unchanged, so that a later attempt can still resume from them.
    EXPECT_EQ(readFile(client->folder + "/d.bin"), whole.left(40000));
}
