// The firmware road's ends: what a failure says, what a server that logs on
// at USER, trickles preliminary replies or never answers a cut transfer does
// to the copy job, the file-size limit, the TLS setting's text, and each
// blocking call waiting for its own end.

#include "tests/ftp/core/FirmwareJob.h"
#include "tests/support/FtpSession.h"
#include "tests/support/StatusRecorder.h"

#include "core/Globals.h"
#include "ftp/core/FTP.h"
#include "ftp/core/FTPCommandSocket.h"
#include "ftp/core/FTPSessionClass.h"
#include "ftp/core/FTPWire.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>

#include <sys/resource.h>
#include <csignal>

using namespace testsupport;

namespace {

// Operations must end within deadline until the guard goes.
struct DeadlineGuard {
    std::chrono::milliseconds old = FTP::OperationDeadline;
    explicit DeadlineGuard(std::chrono::milliseconds deadline) { FTP::OperationDeadline = deadline; }
    ~DeadlineGuard() { FTP::OperationDeadline = old; }
};

// Logs on to the server at port as the copy job does, ready to fetch into
// the job's folder; false when the logon failed.
bool logOnForCopy(const CopyJob& job, quint16 port)
{
    FTP::FirmwareServerHost = "127.0.0.1:" + QString::number(port);
    Globals::m_FolderPath = job.folder + "/";
    if (!FTP::FTPLogon())
        return false;
    FTP::Session()->SetLocalDirectoryPathName(Globals::m_FolderPath);
    return true;
}

// Stands in for the activity log during a flood: counts its lines but keeps
// only the errors, and looks often at what the control connection holds
// unread (each status line lets events run, the sampling timer among them).
class FloodWatch : public StatusRecorder {
public:
    explicit FloodWatch(bool verbose) : StatusRecorder(verbose)
    {
        QObject::connect(&m_sampler, &QTimer::timeout, [this] { sample(); });
        m_sampler.start(1);
    }
    void SetStatus() override
    {
        ++shown;
        if (Globals::m_StatusMsg.startsWith("Error"))
            lines << Globals::m_StatusMsg;
        sample();
    }
    int shown = 0;
    int samples = 0;
    qsizetype mostUnread = 0;

private:
    void sample()
    {
        const FTPSessionClass* s = FTP::Session();
        if (!s || !s->commandSocket())
            return;
        ++samples;
        mostUnread = std::max(mostUnread, s->Buffer.size() + s->commandSocket()->bytesAvailable());
    }
    QTimer m_sampler;
};

}  // namespace

TEST(FirmwareRoad, ServerThatLogsOnAtUserIsUsed)
{
    FirmwareSite site;
    const QByteArray hex = site.put("xmcu0600.hex", firmwareHex(2048, 31));
    site.put("qm27DTfwnotes.rtf", "{\\rtf1 notes}");
    FtpServer::Options options;
    options.noAnonPassword = true;
    FtpServer server(FtpServer::Kind::Vsftpd, site.root, options);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    StatusRecorder shown(true);
    CopyJob job;
    job.run(server.port());
    ASSERT_TRUE(job.listed) << shown.joined().toStdString();
    EXPECT_TRUE(FTP::lastHexVersionCopied());
    EXPECT_EQ(readFile(job.folder + "/xmcu0600.hex"), hex);
    EXPECT_TRUE(shown.contains("230 Login successful."));
    EXPECT_FALSE(shown.contains("PASS"));
}

TEST(FirmwareRoad, FailuresGiveTheNumberAndTheReason)
{
    StatusRecorder shown(true);
    const auto lineStarting = [&](const QString& start) {
        for (const QString& l : shown.lines)
            if (l.startsWith(start))
                return l;
        return QString();
    };
    {
        SCOPED_TRACE("refused connection");
        quint16 closed = 0;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            closed = probe.serverPort();
        }
        FTP::FirmwareServerHost = "127.0.0.1:" + QString::number(closed);
        EXPECT_FALSE(FTP::FTPLogon());
        EXPECT_TRUE(shown.contains("Error: 1000 Connection refused")) << shown.joined().toStdString();
    }
    {
        SCOPED_TRACE("unknown host");
        FTP::FirmwareServerHost = "no-such-host.invalid";
        EXPECT_FALSE(FTP::FTPLogon());
        const QString line = lineStarting("Error: 103 ");
        EXPECT_GT(line.size(), QString("Error: 103 ").size()) << shown.joined().toStdString();
    }
    {
        SCOPED_TRACE("certificate for another host");
        const TestCertificate wrongHost = certificateFor(QStringLiteral("firmware.example"));
        FirmwareSite site;
        FtpServer::Options options;
        options.tls = true;
        options.certificate = wrongHost;
        FtpServer server(FtpServer::Kind::Vsftpd, site.root, options);
        ASSERT_TRUE(server.started()) << server.failure().toStdString();
        FTP::FirmwareServerTls = true;
        FTP::FirmwareServerCaFile = wrongHost.certFile;
        FTP::FirmwareServerHost = "127.0.0.1:" + QString::number(server.port());
        EXPECT_FALSE(FTP::FTPLogon());
        FTP::FirmwareServerTls = false;
        FTP::FirmwareServerCaFile.clear();
        EXPECT_TRUE(
            shown.contains("Error: 1013 The host name did not match any of the valid hosts for this certificate"))
            << shown.joined().toStdString();
    }
    {
        SCOPED_TRACE("file refused by the server");
        FirmwareSite site;
        FtpServer server(FtpServer::Kind::Pyftpdlib, site.root);
        ASSERT_TRUE(server.started()) << server.failure().toStdString();
        CopyJob job;
        ASSERT_TRUE(logOnForCopy(job, server.port()));
        ASSERT_TRUE(FTP::FTPChangeDir("/QM27DT/firmware"));
        EXPECT_FALSE(FTP::FTPGetFile("xmcu0999.hex"));
        const QString line = lineStarting("Error: 550");
        EXPECT_TRUE(line.contains("(\"xmcu0999.hex\")")) << shown.joined().toStdString();
        // A refusal leaves the connection usable.
        EXPECT_TRUE(FTP::FTPChangeDir("/QM27DT"));
        FTP::FTPDisconnect();
    }
}

TEST(FirmwareRoad, TlsSettingIsReadWhateverItsCaseAndBlanks)
{
    const struct {
        const char* text;
        bool before;
        bool after;
        bool logged;
    } cases[] = {
        {" true", false, true, false}, {"true ", false, true, false}, {"YES", false, true, false},
        {"1", false, true, false},     {"False", true, false, false}, {" no ", true, false, false},
        {"0", true, false, false},     {"", true, true, false},       {"", false, false, false},
        {"ture", false, true, true},   {"on", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        StatusRecorder shown(false);
        FTP::FirmwareServerTls = c.before;
        FTP::setFirmwareServerTls(QString::fromLatin1(c.text));
        EXPECT_EQ(FTP::FirmwareServerTls, c.after);
        const QString line = "The setting FirmwareServerTls=\"" + QString::fromLatin1(c.text) +
                             "\" was not understood; TLS is required.";
        EXPECT_EQ(shown.lines, c.logged ? QStringList({line}) : QStringList()) << shown.joined().toStdString();
    }
    FTP::FirmwareServerTls = false;
}

// Run by FileSizeLimitEndsTheDownloadWithItsWriteError in a child process,
// with the signal's default action as a program has it at start.
TEST(FirmwareRoadChild, DownloadPastTheFileSizeLimit)
{
    const QByteArray port = qgetenv("QM27DT_FSIZE_CHILD_PORT");
    if (port.isEmpty())
        GTEST_SKIP() << "run in a child process by FirmwareRoad.FileSizeLimitEndsTheDownloadWithItsWriteError";
    std::signal(SIGXFSZ, SIG_DFL);
    FTP::ignoreFileSizeSignal();
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    StatusRecorder shown(true);
    CopyJob job;
    ASSERT_TRUE(logOnForCopy(job, port.toUShort()));
    ASSERT_TRUE(FTP::FTPChangeDir("/QM27DT/firmware"));
    EXPECT_FALSE(FTP::FTPGetFile("big.bin"));
    FTP::FTPDisconnect();
    EXPECT_TRUE(job.files().isEmpty()) << job.files().join(',').toStdString();
    for (const QString& l : shown.lines)
        printf("LOG %s\n", qPrintable(l));
}

TEST(FirmwareRoad, FileSizeLimitEndsTheDownloadWithItsWriteError)
{
    FirmwareSite site;
    site.put("big.bin", randomBytes(300 * 1024, 32));
    FtpServer server(FtpServer::Kind::Pyftpdlib, site.root);
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QM27DT_FSIZE_CHILD_PORT", QString::number(server.port()));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=FirmwareRoadChild.*"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // The file's full path, and the system's reason.
    EXPECT_TRUE(
        out.contains(QRegularExpression("\nLOG Error writing local file: /[^\n]*/QM27DT Firmware/big\\.bin "
                                        "\\(File too large\\)\n")))
        << out.toStdString();
}

TEST(FirmwareRoad, AServerTricklingPreliminaryRepliesMeetsTheOperationDeadline)
{
    DeadlineGuard guard(2s);
    ScriptedSite site;
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, [&] { site.peer.send("150 still opening\r\n"); });
    site.retr = [&](const QString&) { trickle.start(100); };
    StatusRecorder shown(true);
    CopyJob job;
    ASSERT_TRUE(logOnForCopy(job, site.peer.port()));
    QElapsedTimer took;
    took.start();
    EXPECT_FALSE(FTP::FTPGetFile("xmcu0300.hex"));
    trickle.stop();
    EXPECT_LT(took.elapsed(), 10000);
    EXPECT_TRUE(shown.contains("Error: The operation did not end within 2 seconds. Ending session."))
        << shown.joined().toStdString();
    EXPECT_TRUE(job.files().isEmpty()) << job.files().join(',').toStdString();
    // The job's next call fails at once on the closed connection.
    took.restart();
    EXPECT_FALSE(FTP::FTPChangeDir("/QM27DT"));
    EXPECT_LT(took.elapsed(), 1000);
}

TEST(FirmwareRoad, PreliminaryRepliesAsFastAsTheSocketTakesThemMeetTheDeadlineInBoundedMemory)
{
    // Each line's status line lets more lines arrive, so one pass over them
    // never ends by itself: the deadline must hold inside it, and what waits
    // unread must stay within the reply bound, whether the lines are shown.
    const QByteArray chunk = QByteArray("150 Still opening the data connection.\r\n").repeated(1000);
    for (const bool verbose : {true, false}) {
        SCOPED_TRACE(verbose ? "verbose" : "not verbose");
        DeadlineGuard guard(2s);
        ScriptedSite site;
        site.retr = [&](const QString&) { site.peer.flood(chunk); };
        // Should the deadline not hold, the test still ends.
        QTimer::singleShot(6s, &site.peer, [&] { site.peer.stopFlood(); });
        FloodWatch watch(verbose);
        CopyJob job;
        ASSERT_TRUE(logOnForCopy(job, site.peer.port()));
        QElapsedTimer took;
        took.start();
        EXPECT_FALSE(FTP::FTPGetFile("xmcu0300.hex"));
        const qint64 elapsed = took.elapsed();
        site.peer.stopFlood();
        // The flood stops by itself only at 6 s, so a deadline that doesn't
        // hold inside the pass shows past that; the span in between is left
        // to a busy machine's scheduler.
        EXPECT_GE(elapsed, 2000);
        EXPECT_LT(elapsed, 5000);
        EXPECT_EQ(FTP::Session()->commandSocket(), nullptr);
        // What waited unread was looked at again and again during the flood
        // (every millisecond when the loop is free, far less on a busy machine).
        EXPECT_GT(watch.samples, 10);
        EXPECT_LE(watch.mostUnread, 2 * ftp::kMaxReplyBytes);
        if (verbose) {
            EXPECT_GT(watch.shown, 1000);
            EXPECT_EQ(watch.lines, QStringList{"Error: The operation did not end within 2 seconds. Ending session."});
        }
        EXPECT_TRUE(job.files().isEmpty()) << job.files().join(',').toStdString();
    }
}

TEST(FirmwareRoad, RetrNeverAnsweredAfterACutCostsNothingAfterIt)
{
    // The firmware download is cut at its bound and the server never answers
    // that RETR; ABOR makes that certain, and the notes follow at once.
    ScriptedSite site;
    const QByteArray notes = "{\\rtf1 the notes}";
    site.retr = [&](const QString& name) {
        site.peer.send("150 here it comes\r\n");
        if (name == "xmcu0300.hex") {
            site.peer.sendData(QByteArray(int(FTP::kMaxFirmwareBytes) + 256 * 1024, ':'));
            return;
        }
        QTimer::singleShot(20, &site.peer, [&] {
            site.peer.sendData(notes);
            site.peer.closeData();
            site.peer.send("226 done\r\n");
        });
    };
    site.abor = [&] { site.peer.send("225 No transfer to abort.\r\n"); };
    StatusRecorder shown(true);
    CopyJob job;
    QElapsedTimer took;
    took.start();
    job.run(site.peer.port());
    ASSERT_TRUE(job.listed) << shown.joined().toStdString();
    EXPECT_LT(took.elapsed(), 10000);
    EXPECT_EQ(job.count, 1);
    EXPECT_FALSE(FTP::lastHexVersionCopied());
    EXPECT_EQ(job.files(), QStringList({"qm27DTfwnotes.rtf"})) << shown.joined().toStdString();
    EXPECT_EQ(readFile(job.folder + "/qm27DTfwnotes.rtf"), notes);
    EXPECT_TRUE(inOrder(site.peer.commands, {"RETR xmcu0300.hex", "ABOR", "PASV", "RETR qm27DTfwnotes.rtf"}))
        << site.peer.commands.join('|').toStdString();
}

TEST(FirmwareRoad, EachCallWaitsForItsOwnEnd)
{
    // Another end sets the public flags while the call waits: the call still
    // returns its own operation's outcome.
    ScriptedSite site;
    site.peer.onCommand = [&, base = site.peer.onCommand](const QString& c) {
        if (c.startsWith("CWD /nowhere")) {
            QTimer::singleShot(300, &site.peer, [&] { site.peer.send("550 No such directory.\r\n"); });
            return;
        }
        base(c);
    };
    FTP::FirmwareServerHost = "127.0.0.1:" + QString::number(site.peer.port());
    ASSERT_TRUE(FTP::FTPLogon());
    QTimer::singleShot(50, [] { Globals::FTPDone = true; });
    EXPECT_FALSE(FTP::FTPChangeDir("/nowhere"));
    EXPECT_TRUE(Globals::FTPError);
    EXPECT_TRUE(FTP::FTPChangeDir("/QM27DT/firmware"));
    FTP::FTPDisconnect();
}

TEST(FirmwareRoad, ANameTooLongForTheLocalDiskIsPassedOver)
{
    // The server offers the newer file under a name no local file can have:
    // fetched, it could never take its name. The newest name that fits wins.
    const QByteArray hex = firmwareHex(2048, 41);
    const QByteArray notes = "{\\rtf1 the notes}";
    const QByteArray fits = "xmcu0250.hex";
    for (const int zs : {244, 1024 * 1024}) {
        const QByteArray tooLong = "xmcu0300" + QByteArray(zs, 'Z') + ".hex";
        SCOPED_TRACE(tooLong.size());
        ScriptedSite site;
        site.names = tooLong + "\r\n" + fits + "\r\nqm27DTfwnotes.rtf\r\n";
        QStringList fetched;
        site.retr = [&](const QString& name) {
            fetched << name.left(40);
            site.peer.send("150 here it comes\r\n");
            QTimer::singleShot(20, &site.peer, [&, name] {
                site.peer.sendData(name == "qm27DTfwnotes.rtf" ? notes : hex);
                site.peer.closeData();
                site.peer.send("226 done\r\n");
            });
        };
        StatusRecorder shown(false);
        CopyJob job;
        job.localVersion = "0200";
        job.run(site.peer.port());
        ASSERT_TRUE(job.listed) << shown.joined().toStdString();
        EXPECT_EQ(fetched, QStringList({fits, "qm27DTfwnotes.rtf"}));
        EXPECT_EQ(job.count, 1);
        EXPECT_TRUE(FTP::lastHexVersionCopied());
        EXPECT_EQ(job.files(), QStringList({"qm27DTfwnotes.rtf", fits}));
        EXPECT_EQ(readFile(job.folder + "/" + fits), hex);
        EXPECT_TRUE(shown.contains("Copied \"xmcu0250.hex\" from Tarnwell")) << shown.joined().toStdString();
    }
}
