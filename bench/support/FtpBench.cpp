/*
 * Supplies both sides of an FTP comparison with a throwaway server and a way to run each client to
 * its end. The server gets a free port and a configuration written into the work folder, and must
 * have started before its port is passed on. Our own client reports its end through the shared
 * flags in Globals, lftp through its exit code.
 */
#include "support/FtpBench.h"

#include "core/Globals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QThread>

#include <cstdio>

namespace bench {

bool runToEnd(const std::function<void()>& start)
{
    // Cleared before start(), because an operation may end inside that call; clearing afterwards
    // would wipe its result and leave the loop waiting.
    Globals::FTPDone = false;
    Globals::FTPError = false;
    start();
    while (!Globals::FTPDone && !Globals::FTPError)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // An operation that sets both flags counts as failed.
    return Globals::FTPDone && !Globals::FTPError;
}

bool runLftp(quint16 port, const QString& script)
{
    QProcess lftp;
    // cmd:fail-exit ends the session at the first failing command, so the exit code covers the
    // whole script.
    lftp.start(QStringLiteral("lftp"),
               {QStringLiteral("-c"),
                QStringLiteral("set ftp:ssl-allow no; set ftp:use-site-utime no; set ftp:use-site-utime2 no; "
                               "set xfer:clobber on; set cmd:fail-exit yes; "
                               "open -u anonymous,bench@ ftp://127.0.0.1:%1; ")
                        .arg(port) +
                    script});
    lftp.waitForFinished(600000);
    return lftp.exitStatus() == QProcess::NormalExit && lftp.exitCode() == 0;
}

LoopbackVsftpd::~LoopbackVsftpd()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool LoopbackVsftpd::start(const QString& workDir, const QString& root, const QString& empty, const QString& extraConf)
{
    m_port = freePort();
    QFile conf(workDir + "/vsftpd.conf");
    conf.open(QIODevice::WriteOnly);
    conf.write(QStringLiteral("listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=%1\nbackground=NO\n"
                              "anonymous_enable=YES\nanon_root=%2\nno_anon_password=NO\nlocal_enable=NO\n"
                              "seccomp_sandbox=NO\nsecure_chroot_dir=%3\npasv_enable=YES\n"
                              "connect_from_port_20=NO\nxferlog_enable=NO\n")
                   .arg(m_port)
                   .arg(root, empty)
                   .toUtf8());
    conf.write(extraConf.toUtf8());
    conf.close();
    // With background=NO the server stays the direct child, so the destructor's kill reaches it.
    m_process.start("/usr/sbin/vsftpd", {conf.fileName()});
    bool up = false;
    // A refused connection fails at once, so 100 tries with 50 ms pauses allow about 5 s.
    for (int i = 0; i < 100 && !up; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        up = probe.waitForConnected(100);
        if (!up)
            QThread::msleep(50);
    }
    if (!up)
        std::fprintf(stderr, "vsftpd did not start (it must run as root)\n");
    return up;
}

}  // namespace bench
