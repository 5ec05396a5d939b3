// ftp-tree-bench: a tree of 20 folders x 25 files of 16 KB downloaded from a
// loopback vsftpd (each in a session of its own: logon, walk, QUIT), and the
// same tree uploaded, against lftp's "mirror --no-perms" and "mirror -R
// --no-perms" (one transfer at a time, no TLS attempt, no SITE UTIME: the
// commands ours sends) on the same server. Runs alternate in pairs; the
// figures are medians, the ratio ours / lftp (target: at most 1.3).

#include "ftp/FtpOperations.h"
#include "ftp/core/FTPSessionClass.h"
#include "ftp/core/FTPStatusClass.h"
#include "support/FtpBench.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <map>

#include <sys/stat.h>

namespace {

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

    bool within = true;
    int run = 0;  // each run writes to folders of its own

    const auto ourDownload = [&] {
        const QString mine = local + QStringLiteral("/down-ours-%1/").arg(++run);
        bench::makeFolder(mine, 0755);
        const double ms = bench::timeMs([&] {
            return runSession(port, [&](FTPSessionClass& s) {
                s.SetServerDirectoryPathName("/T");
                s.SetLocalDirectoryPathName(mine);
                s.StartGetDir();
            });
        });
        return ms >= 0 && contents(mine + "T") == tree ? ms : -1;
    };
    const auto lftpDownload = [&] {
        const QString theirs = local + QStringLiteral("/down-lftp-%1").arg(++run);
        const double ms = bench::timeMs([&] { return bench::runLftp(port, "mirror --no-perms /T " + theirs); });
        return ms >= 0 && contents(theirs) == tree ? ms : -1;
    };
    bench::Comparison down;
    if (!bench::compare(ourDownload, lftpDownload, &down))
        return 1;
    bench::report("download", "lftp mirror", down, 1.3, &within);

    const auto ourUpload = [&] {
        const QString mine = QStringLiteral("/up/ours%1").arg(++run);
        const double ms = bench::timeMs([&] {
            return runSession(port, [&](FTPSessionClass& s) {
                s.SetServerDirectoryPathName(mine);
                s.SetLocalDirectoryPathName(local + "/T/");
                s.StartPutDir();
            });
        });
        return ms >= 0 && contents(root + mine) == tree ? ms : -1;
    };
    const auto lftpUpload = [&] {
        const QString theirs = QStringLiteral("/up/lftp%1").arg(++run);
        const double ms =
            bench::timeMs([&] { return bench::runLftp(port, "mirror -R --no-perms " + local + "/T " + theirs); });
        return ms >= 0 && contents(root + theirs) == tree ? ms : -1;
    };
    bench::Comparison up;
    if (!bench::compare(ourUpload, lftpUpload, &up))
        return 1;
    bench::report("upload", "lftp mirror -R", up, 1.3, &within);
    return within ? 0 : 1;
}
