#pragma once

// An FTP session as the tests drive it: what it reports is recorded, each
// operation is started and waited for to its end, and a fixture gives the
// operation tests a session already logged on to a writable real server.

#include "core/Globals.h"
#include "ftp/core/FTPSessionClass.h"
#include "ftp/core/FTPStatusClass.h"
#include "tests/support/FtpPeers.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/StatusRecorder.h"
#include "tests/support/TestHome.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace testsupport {

// Records the session's reports besides doing what the status object does.
class RecordingStatus : public FTPStatusClass {
public:
    using FTPStatusClass::FTPStatusClass;
    void Error_FTP(const QString& m) override;
    void Successful_FTP(const QString& m) override;
    void Response_FTP(const QString& t) override;
    void Status_FTP(const QString& t) override;
    void Skipped_FTP(const QString& t) override;
    QStringList errors;
    QStringList skipped;
    QStringList successes;
    QStringList responses;
    QStringList statuses;
    int ends() const { return int(errors.size() + successes.size()); }
};

// The password every test session logs on with, so a test can look for it.
inline const QString kTestPassword = QStringLiteral("secret-pw@");

// A session to 127.0.0.1:port that downloads into a fresh folder. Session
// may be a subclass that gives a test its own starters.
template <class Session = FTPSessionClass>
struct SessionClient {
    std::unique_ptr<Session> session = std::make_unique<Session>();
    RecordingStatus* status = nullptr;
    QString folder = freshFolder(QStringLiteral("local"));

    explicit SessionClient(quint16 port, std::chrono::seconds timeout = std::chrono::seconds(10),
                           const QString& password = kTestPassword)
    {
        session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("anonymous"), password);
        session->CommandPort = port;
        session->SetTimeoutSeconds(int(timeout.count()));
        auto rec = std::make_unique<RecordingStatus>(session.get());
        status = rec.get();
        session->FTPStatusInstance = std::move(rec);
        session->SetLocalDirectoryPathName(folder + "/");
    }

    // Starts one operation and waits for its one end; true on a success
    // report. A second end would be a fault: stray events get a moment to
    // show one.
    bool run(const std::function<void(Session&)>& start, std::chrono::milliseconds limit = std::chrono::seconds(15))
    {
        Globals::FTPDone = false;
        Globals::FTPError = false;
        const int before = status->ends();
        start(*session);
        if (waitUntil([&] { return status->ends() > before; }, limit)) {
            pump(std::chrono::milliseconds(50));
            EXPECT_EQ(status->ends(), before + 1) << "more than one end";
        }
        return Globals::FTPDone && !Globals::FTPError;
    }
    bool logon()
    {
        return run([](Session& s) { s.Logon(); });
    }
    bool cwd(const QString& dir)
    {
        return run([dir](Session& s) {
            s.SetServerDirectoryPathName(dir);
            s.ChangeDir();
        });
    }
    bool nlst()
    {
        return run([](Session& s) {
            s.UseNameList = true;
            s.GetDirList();
        });
    }
    bool get(const QString& name)
    {
        return run([name](Session& s) {
            s.AddFileName(name);
            s.GetSingleFile();
        });
    }
    // The commands sent since the last clear (no replies, no NOOPs of the
    // drain wait, no internal steps; PASS without its password).
    QStringList commands() const
    {
        QStringList out;
        for (const QString& r : status->responses)
            if (!r.isEmpty() && !r[0].isDigit() && r[0] != QLatin1Char(' ') && r != QLatin1String("NOOP") &&
                r != QLatin1String("FORCENOOP"))
                out << r;
        return out;
    }
    void clear()
    {
        status->responses.clear();
        status->statuses.clear();
        status->skipped.clear();
        status->errors.clear();
        status->successes.clear();
    }
    QString lastError() const { return status->errors.isEmpty() ? QString() : status->errors.last(); }
    // What the session reported, for failure messages.
    std::string why() const
    {
        return (status->errors.join('|') + "\n  transcript: " + status->responses.join('|')).toStdString();
    }
    // The last listing's names without their folders, sorted.
    QStringList listedNames() const
    {
        QStringList names = session->DirectoryFileList.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        for (QString& n : names)
            n = QFileInfo(n).fileName();
        names.sort();
        return names;
    }
};

// Whether `wanted` appears in `all` in this order (other lines between).
bool inOrder(const QStringList& all, const QStringList& wanted);

// Every data channel the commands ask for (PASV, PORT) followed at once by
// the listing or transfer command that uses it: "" when so, else the first
// place it is not.
QString unusedChannel(const QStringList& commands);

// vsftpd with TLS forced on the logon and every data channel (with `reuse`,
// each channel must resume the control connection's TLS session as well),
// anonymous writing where folders allow; and a session that insists on TLS
// and trusts the test certificate.
FtpServer::Options tlsForcedOptions(bool reuse);
void requireTls(FTPSessionClass& session);

// A file the server may read, and (vsftpd's anonymous user) overwrite.
void serverFile(const QString& path, const QByteArray& bytes);

// For the operation tests: a real server over a fresh root that anonymous may
// change (pyftpdlib unless serverKind() says otherwise), and a session logged
// on to it before the test body runs.
class LoggedOnSessionTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual FtpServer::Kind serverKind() const { return FtpServer::Kind::Pyftpdlib; }
    virtual FtpServer::Options serverOptions() const;

    QString root;
    std::unique_ptr<FtpServer> server;
    std::unique_ptr<SessionClient<>> client;
    // Shortcuts into the client.
    FTPSessionClass* session = nullptr;
    RecordingStatus* status = nullptr;
};

}  // namespace testsupport
