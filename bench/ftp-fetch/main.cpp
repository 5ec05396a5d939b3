// ftp-fetch-bench: the firmware-server module fetching a 100 KB and a 10 MB
// file from a loopback vsftpd, against curl fetching the same files from the
// same server. Each fetch starts from nothing (logon, change directory,
// download). Runs alternate in pairs; the figures are medians, the ratio
// ours / curl (target: at most 1.3). curl's bare start (a fetch of
// file:///dev/null) is timed too, and the ratio given without it, since on
// loopback most of curl's time is its own start.

#include "core/Globals.h"
#include "ftp/FtpOperations.h"
#include "ftp/core/FTP.h"
#include "ftp/core/FTPSessionClass.h"
#include "support/FtpBench.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/stat.h>

namespace {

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

// Milliseconds of one curl run with these arguments, or -1 when it fails.
double timeCurl(const QStringList& arguments)
{
    return bench::timeMs([&] {
        QProcess curl;
        curl.start(QStringLiteral("curl"), arguments);
        curl.waitForFinished(60000);
        return curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0;
    });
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
    bool within = true;
    std::vector<double> bare;
    for (int i = 0; i < bench::kPairs; ++i)
        bare.push_back(timeCurl({"-s", "-o", "/dev/null", "file:///dev/null"}));
    const double start = bench::median(bare);
    for (const QString& name : {QStringLiteral("small.bin"), QStringLiteral("large.bin")}) {
        const QString served = root + "/QM27DT/firmware/" + name;
        const auto ours = [&] {
            QFile::remove(local + "/" + name);
            const double ms = bench::timeMs([&] {
                if (!FTP::FTPLogon() || !FTP::FTPChangeDir("/QM27DT/firmware"))
                    return false;
                FTP::Session()->SetLocalDirectoryPathName(local + "/");
                return FTP::FTPGetFile(name);
            });
            FTP::FTPLogoff();
            return ms >= 0 && sameFile(local + "/" + name, served) ? ms : -1;
        };
        const auto curl = [&] {
            const QString out = local + "/curl-" + name;
            QFile::remove(out);
            const double ms =
                timeCurl({"-s", "-o", out, "ftp://127.0.0.1:" + QString::number(port) + "/QM27DT/firmware/" + name});
            return ms >= 0 && sameFile(out, served) ? ms : -1;
        };
        bench::Comparison c;
        if (!bench::compare(ours, curl, &c)) {
            std::fprintf(stderr, "the fetch of %s failed\n", qPrintable(name));
            return 1;
        }
        std::vector<double> withoutStart;
        for (size_t i = 0; i < c.ours.size(); ++i)
            withoutStart.push_back(c.ours[i] / std::max(c.peer[i] - start, 0.001));
        bench::report(name, "curl", c, 1.3, &within,
                      QStringLiteral("curl's bare start %1 ms, ratio without it %2")
                          .arg(start, 0, 'f', 1)
                          .arg(bench::median(withoutStart), 0, 'f', 2));
    }
    return within ? 0 : 1;
}
