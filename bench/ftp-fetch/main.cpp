// ftp-fetch-bench: the firmware-server module fetching a 100 KB and a 10 MB
// file from a loopback vsftpd, against curl fetching the same files from the
// same server. Each fetch starts from nothing (logon, change directory,
// download); the figure is the median of several runs, and the ratio is
// ours / curl (target: at most 1.5).

#include "core/Globals.h"
#include "ftp/FtpOperations.h"
#include "ftp/core/FTP.h"
#include "ftp/core/FTPSessionClass.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/stat.h>

namespace {

constexpr int kRuns = 7;

void writeRandom(const QString& path, qint64 size)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QRandomGenerator gen(42);
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (qint64 left = size; left > 0;) {
        for (auto& c : chunk)
            c = char(gen.bounded(256));
        const qint64 n = std::min<qint64>(left, chunk.size());
        f.write(chunk.constData(), n);
        left -= n;
    }
    f.close();
    ::chmod(QFile::encodeName(path).constData(), 0644);
}

quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool sameFile(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    return fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly) && fa.readAll() == fb.readAll();
}

}  // namespace

int main(int argc, char** argv)
{
    installFtpOperations();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir work(QDir::tempPath() + "/ftp-fetch-bench-XXXXXX");
    const QString root = work.path() + "/root";
    const QString empty = work.path() + "/empty";
    const QString local = work.path() + "/local";
    for (const QString& d : {root, root + "/QM27DT", root + "/QM27DT/firmware", empty, local}) {
        QDir().mkpath(d);
        ::chmod(QFile::encodeName(d).constData(), 0755);
    }
    ::chmod(QFile::encodeName(work.path()).constData(), 0755);
    writeRandom(root + "/QM27DT/firmware/small.bin", 100 * 1024);
    writeRandom(root + "/QM27DT/firmware/large.bin", 10 * 1024 * 1024);

    const quint16 port = freePort();
    QFile conf(work.path() + "/vsftpd.conf");
    conf.open(QIODevice::WriteOnly);
    conf.write(QStringLiteral("listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=%1\nbackground=NO\n"
                              "anonymous_enable=YES\nanon_root=%2\nno_anon_password=NO\nlocal_enable=NO\n"
                              "write_enable=NO\nseccomp_sandbox=NO\nsecure_chroot_dir=%3\npasv_enable=YES\n"
                              "connect_from_port_20=NO\nxferlog_enable=NO\n")
                   .arg(port)
                   .arg(root, empty)
                   .toUtf8());
    conf.close();
    QProcess vsftpd;
    vsftpd.start("/usr/sbin/vsftpd", {conf.fileName()});
    bool up = false;
    for (int i = 0; i < 100 && !up; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        up = probe.waitForConnected(100);
        if (!up)
            QThread::msleep(50);
    }
    if (!up) {
        std::fprintf(stderr, "vsftpd did not start (it must run as root)\n");
        return 2;
    }

    FTP::FirmwareServerHost = "127.0.0.1:" + QString::number(port);
    Globals::m_FolderPath = local + "/";
    int status = 0;
    std::printf("%-10s %12s %12s %8s\n", "file", "ours (ms)", "curl (ms)", "ratio");
    for (const QString& name : {QStringLiteral("small.bin"), QStringLiteral("large.bin")}) {
        std::vector<double> ours, theirs;
        for (int run = 0; run < kRuns; ++run) {
            QFile::remove(local + "/" + name);
            QElapsedTimer t;
            t.start();
            bool ok = FTP::FTPLogon() && FTP::FTPChangeDir("/QM27DT/firmware");
            if (ok) {
                FTP::Session()->SetLocalDirectoryPathName(local + "/");
                ok = FTP::FTPGetFile(name);
            }
            ours.push_back(t.nsecsElapsed() / 1e6);
            FTP::FTPLogoff();
            if (!ok || !sameFile(local + "/" + name, root + "/QM27DT/firmware/" + name)) {
                std::fprintf(stderr, "our fetch of %s failed\n", qPrintable(name));
                return 1;
            }

            const QString out = local + "/curl-" + name;
            t.restart();
            QProcess curl;
            curl.start("curl",
                       {"-s", "-o", out, "ftp://127.0.0.1:" + QString::number(port) + "/QM27DT/firmware/" + name});
            curl.waitForFinished(60000);
            theirs.push_back(t.nsecsElapsed() / 1e6);
            if (curl.exitCode() != 0 || !sameFile(out, root + "/QM27DT/firmware/" + name)) {
                std::fprintf(stderr, "curl's fetch of %s failed\n", qPrintable(name));
                return 1;
            }
        }
        const double a = median(ours), b = median(theirs);
        const double ratio = a / b;
        std::printf("%-10s %12.1f %12.1f %8.2f%s\n", qPrintable(name), a, b, ratio, ratio <= 1.5 ? "" : "  (over 1.5)");
        if (ratio > 1.5)
            status = 1;
    }
    vsftpd.kill();
    vsftpd.waitForFinished(3000);
    return status;
}
