/*
 * Supports tests that drive an FTP session: it records what the session reports, checks the order
 * of its commands and pairs a real server with a logged-on client. Each report is stored in its
 * list before the base class handles it. The error and success lists together tell the waiting
 * client that an operation has ended.
 */
#include "tests/support/FtpSession.h"

#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>

namespace testsupport {

bool inOrder(const QStringList& all, const QStringList& wanted)
{
    qsizetype at = 0;
    for (const QString& w : wanted) {
        while (at < all.size() && all[at] != w)
            ++at;
        if (at == all.size())
            return false;
        // Step past the match, so that a command wanted twice must also occur twice: one PASV does
        // not satisfy {PASV, PASV}.
        ++at;
    }
    return true;
}

QString unusedChannel(const QStringList& commands)
{
    static const QRegularExpression data(QStringLiteral("^(LIST|NLST|RETR|STOR)( |$)"));
    for (qsizetype i = 0; i < commands.size(); ++i) {
        if (commands[i] != "PASV" && !commands[i].startsWith("PORT "))
            continue;
        // A restart point goes between the channel and its transfer.
        const qsizetype next = i + 1 < commands.size() && commands[i + 1].startsWith("REST ") ? i + 2 : i + 1;
        // For PASV, REST 100, RETR a, next is 2 and the channel counts as used. A PASV that ends
        // the list is reported, with value(i + 1) giving an empty string instead of reading out of
        // range.
        if (next >= commands.size() || !data.match(commands[next]).hasMatch())
            return QStringLiteral("%1 then %2 at %3").arg(commands[i], commands.value(i + 1)).arg(i);
    }
    return {};
}

FtpServer::Options tlsForcedOptions(bool reuse)
{
    FtpServer::Options options;
    options.tls = true;
    options.tlsForced = true;
    options.sslReuse = reuse;
    options.writable = true;
    return options;
}

void requireTls(FTPSessionClass& s)
{
    s.FTPS = true;
    s.RequireDataProtection = true;
    s.TlsCaFile = testCertificate().certFile;
}

void serverFile(const QString& path, const QByteArray& bytes)
{
    writeFile(path, bytes);
    ::chmod(QFile::encodeName(path).constData(), 0666);
}

void RecordingStatus::Error_FTP(const QString& m)
{
    errors << m;
    FTPStatusClass::Error_FTP(m);
}

void RecordingStatus::Successful_FTP(const QString& m)
{
    successes << m;
    FTPStatusClass::Successful_FTP(m);
}

void RecordingStatus::Response_FTP(const QString& t)
{
    responses << t;
    FTPStatusClass::Response_FTP(t);
}

void RecordingStatus::Status_FTP(const QString& t)
{
    statuses << t;
    FTPStatusClass::Status_FTP(t);
}

void RecordingStatus::Skipped_FTP(const QString& t)
{
    skipped << t;
    FTPStatusClass::Skipped_FTP(t);
}

FtpServer::Options LoggedOnSessionTest::serverOptions() const
{
    FtpServer::Options options;
    options.writable = true;
    return options;
}

void LoggedOnSessionTest::SetUp()
{
    root = serverRoot(QStringLiteral("opsroot"));
    server = std::make_unique<FtpServer>(serverKind(), root, serverOptions());
    ASSERT_TRUE(server->started()) << server->failure().toStdString();
    client = std::make_unique<SessionClient<>>(server->port());
    session = client->session.get();
    status = client->status;
    ASSERT_TRUE(client->logon()) << client->why();
}

void LoggedOnSessionTest::TearDown()
{
    // The client goes first, while its server still runs; session and status point into it and
    // must not be used afterwards.
    client.reset();
    server.reset();
}

}  // namespace testsupport
