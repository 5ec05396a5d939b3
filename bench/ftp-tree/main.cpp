// ftp-tree-bench: a tree of 20 folders x 25 files of 16 KB downloaded from a
// loopback vsftpd (each in a session of its own: logon, walk, QUIT), and the
// same tree uploaded, against lftp's "mirror" and "mirror -R" (one transfer
// at a time) on the same server in the same run. The figure is the median of
// several runs; the ratio is ours / lftp (target: at most 1.3).

#include "ftp/FtpOperations.h"
#include "ftp/core/FTPSessionClass.h"
#include "ftp/core/FTPStatusClass.h"
#include "support/FtpBench.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include <sys/stat.h>

namespace {

constexpr int kRuns = 3;
constexpr int kFolders = 20;
constexpr int kFilesPerFolder = 25;
constexpr int kFileSize = 16 * 1024;

void makeTree(const QString& top)
{
    QRandomGenerator gen(7);
    bench::makeFolder(top, 0755);
    for (int d = 0; d < kFolders; ++d) {
        const QString dir = top + QStringLiteral("/dir%1").arg(d, 2, 10, QLatin1Char('0'));
        bench::makeFolder(dir, 0755);
        for (int f = 0; f < kFilesPerFolder; ++f) {
            QByteArray bytes(kFileSize, Qt::Uninitialized);
            for (auto& c : bytes)
                c = char(gen.bounded(256));
            QFile file(dir + QStringLiteral("/file%1.bin").arg(f, 2, 10, QLatin1Char('0')));
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
            file.close();
            ::chmod(QFile::encodeName(file.fileName()).constData(), 0644);
        }
    }
}

// Relative path -> bytes of every file below `top`.
std::map<QString, QByteArray> contents(const QString& top)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(top, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        out[path.mid(top.size())] = f.readAll();
    }
    return out;
}

// Runs one operation of a fresh session to its end; true for a success.
bool runSession(quint16 port, const std::function<void(FTPSessionClass&)>& start)
{
    FTPSessionClass s;
    s.SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("anonymous"), QStringLiteral("bench@"));
    s.CommandPort = port;
    s.FTPStatusInstance = std::make_unique<FTPStatusClass>(&s);
    return bench::runToEnd([&] { start(s); });
}

bool runLftp(quint16 port, const QString& script)
{
    QProcess lftp;
    lftp.start(QStringLiteral("lftp"),
               {QStringLiteral("-e"), QStringLiteral("set cmd:fail-exit yes; ") + script + QStringLiteral("; quit"),
                QStringLiteral("ftp://anonymous:bench%40@127.0.0.1:%1").arg(port)});
    lftp.waitForFinished(300000);
    return lftp.exitStatus() == QProcess::NormalExit && lftp.exitCode() == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    installFtpOperations();
    QCoreApplication app(argc, argv);
    QTemporaryDir work(QDir::tempPath() + "/ftp-tree-bench-");
    ::chmod(QFile::encodeName(work.path()).constData(), 0755);
    const QString root = work.path() + "/root";
    const QString empty = work.path() + "/empty";
    const QString local = work.path() + "/local";
    bench::makeFolder(root, 0755);
    bench::makeFolder(empty, 0755);
    bench::makeFolder(local, 0755);
    bench::makeFolder(root + "/up", 0777);
    makeTree(root + "/T");
    makeTree(local + "/T");
    const auto tree = contents(root + "/T");

    bench::LoopbackVsftpd vsftpd;
    if (!vsftpd.start(work.path(), root, empty,
                      QStringLiteral("write_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
                                     "anon_umask=022\nmax_per_ip=0\nmax_clients=0\n")))
        return 2;
    const quint16 port = vsftpd.port();

    int status = 0;
    std::printf("%-10s %12s %12s\n", "tree", "ours (ms)", "lftp (ms)");
    auto report = [&status](const char* what, const std::vector<double>& ours, const std::vector<double>& theirs) {
        const double a = bench::median(ours), b = bench::median(theirs);
        const double ratio = a / b;
        std::printf("%-10s %12.1f %12.1f    ratio %.2f\n", what, a, b, ratio);
        if (ratio > 1.3)
            std::fprintf(stderr, "%s: over the target of 1.3\n", what);
        if (ratio > 1.3)
            status = 1;
    };

    std::vector<double> ours, theirs;
    for (int run = 0; run < kRuns; ++run) {
        const QString mine = local + QStringLiteral("/down-ours-%1/").arg(run);
        const QString lftps = local + QStringLiteral("/down-lftp-%1").arg(run);
        bench::makeFolder(mine, 0755);
        QElapsedTimer t;
        t.start();
        const bool ok = runSession(port, [&](FTPSessionClass& s) {
            s.SetServerDirectoryPathName("/T");
            s.SetLocalDirectoryPathName(mine);
            s.StartGetDir();
        });
        ours.push_back(t.nsecsElapsed() / 1e6);
        if (!ok || contents(mine + "T") != tree) {
            std::fprintf(stderr, "our download failed\n");
            return 1;
        }
        t.restart();
        const bool lok = runLftp(port, QStringLiteral("mirror /T ") + lftps);
        theirs.push_back(t.nsecsElapsed() / 1e6);
        if (!lok || contents(lftps) != tree) {
            std::fprintf(stderr, "lftp's mirror failed\n");
            return 1;
        }
    }
    report("download", ours, theirs);

    ours.clear();
    theirs.clear();
    for (int run = 0; run < kRuns; ++run) {
        const QString mine = QStringLiteral("/up/ours%1").arg(run);
        const QString lftps = QStringLiteral("/up/lftp%1").arg(run);
        QElapsedTimer t;
        t.start();
        const bool ok = runSession(port, [&](FTPSessionClass& s) {
            s.SetServerDirectoryPathName(mine);
            s.SetLocalDirectoryPathName(local + "/T/");
            s.StartPutDir();
        });
        ours.push_back(t.nsecsElapsed() / 1e6);
        if (!ok || contents(root + mine) != tree) {
            std::fprintf(stderr, "our upload failed\n");
            return 1;
        }
        t.restart();
        const bool lok = runLftp(port, QStringLiteral("mirror -R ") + local + "/T " + lftps);
        theirs.push_back(t.nsecsElapsed() / 1e6);
        if (!lok || contents(root + lftps) != tree) {
            std::fprintf(stderr, "lftp's mirror -R failed\n");
            return 1;
        }
    }
    report("upload", ours, theirs);

    return status;
}
