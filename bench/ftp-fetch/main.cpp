// ftp-fetch-bench: the firmware-server module fetching a 100 KB and a 10 MB
// file from a loopback vsftpd, against curl fetching the same files from the
// same server. Each fetch starts from nothing (logon, change directory,
// download); the figure is the median of several runs, and the ratio is
// ours / curl (target: at most 1.5).

#include "core/Globals.h"
#include "ftp/FtpOperations.h"
#include "ftp/core/FTP.h"
#include "ftp/core/FTPSessionClass.h"
#include "support/FtpBench.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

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
    for (const QString& d : {root, root + "/QM27DT", root + "/QM27DT/firmware", empty, local})
        bench::makeFolder(d, 0755);
    ::chmod(QFile::encodeName(work.path()).constData(), 0755);
    writeRandom(root + "/QM27DT/firmware/small.bin", 100 * 1024);
    writeRandom(root + "/QM27DT/firmware/large.bin", 10 * 1024 * 1024);

    bench::LoopbackVsftpd vsftpd;
    if (!vsftpd.start(work.path(), root, empty, QStringLiteral("write_enable=NO\n")))
        return 2;
    const quint16 port = vsftpd.port();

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
        const double a = bench::median(ours), b = bench::median(theirs);
        const double ratio = a / b;
        std::printf("%-10s %12.1f %12.1f %8.2f%s\n", qPrintable(name), a, b, ratio, ratio <= 1.5 ? "" : "  (over 1.5)");
        if (ratio > 1.5)
            status = 1;
    }
    return status;
}
