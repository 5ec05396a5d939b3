// ftp-batch-bench: one own session downloading 200 files of 64 KB from a
// loopback vsftpd, and one uploading them, against lftp's mget and mput of
// the same files in one session, one file at a time. Runs alternate in pairs;
// the figures are medians, the ratio ours / lftp (target: at most 1.0).

#include "ftp/FtpOperations.h"
#include "ftp/core/FTPSessionClass.h"
#include "support/FtpBench.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

#include <sys/stat.h>

namespace {

constexpr int kFiles = 200;
constexpr int kFileSize = 64 * 1024;

QString fileName(int i) { return QStringLiteral("f%1.bin").arg(i, 3, 10, QLatin1Char('0')); }

void writeRandom(const QString& path, int size, quint32 seed)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QRandomGenerator gen(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (auto& c : bytes)
        c = char(gen.bounded(256));
    f.write(bytes);
    f.close();
    ::chmod(QFile::encodeName(path).constData(), 0644);
}

bool sameFiles(const QString& a, const QString& b)
{
    for (int i = 0; i < kFiles; ++i) {
        QFile fa(a + "/" + fileName(i)), fb(b + "/" + fileName(i));
        if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.readAll() != fb.readAll())
            return false;
    }
    return true;
}

// Runs one own-session operation to its end; true on success.
bool runOwnSession(quint16 port, const QString& localDir, const std::function<void(FTPSessionClass&)>& start)
{
    FTPSessionClass session;
    session.SetLoginInfo("127.0.0.1", "anonymous", "bench@");
    session.CommandPort = port;
    session.SetLocalDirectoryPathName(localDir + "/");
    session.SetServerDirectoryPathName("/pub");
    // The queue hands out the name added last first.
    for (int i = kFiles - 1; i >= 0; --i)
        session.AddFileName(fileName(i));
    return bench::runToEnd([&] { start(session); });
}

void removeAll(const QString& dir)
{
    for (int i = 0; i < kFiles; ++i)
        QFile::remove(dir + "/" + fileName(i));
}

}  // namespace
int main(int argc, char** argv)
{
    installFtpOperations();
    QCoreApplication app(argc, argv);
    QTemporaryDir work(QDir::tempPath() + "/ftp-batch-bench-");
    ::chmod(QFile::encodeName(work.path()).constData(), 0755);
    const QString root = work.path() + "/root";
    const QString pub = root + "/pub";
    const QString source = work.path() + "/source";
    const QString ours = work.path() + "/ours";
    const QString theirs = work.path() + "/theirs";
    const QString empty = work.path() + "/empty";
    bench::makeFolder(root, 0755);
    bench::makeFolder(pub, 0777);
    for (const QString& d : {source, ours, theirs, empty})
        bench::makeFolder(d, 0755);
    for (int i = 0; i < kFiles; ++i)
        writeRandom(source + "/" + fileName(i), kFileSize, quint32(i));

    bench::LoopbackVsftpd vsftpd;
    if (!vsftpd.start(work.path(), root, empty,
                      QStringLiteral("write_enable=YES\nanon_upload_enable=YES\nanon_other_write_enable=YES\n"
                                     "anon_umask=022\n")))
        return 2;
    const quint16 port = vsftpd.port();

    QStringList names;
    for (int i = 0; i < kFiles; ++i)
        names << fileName(i);
    const QString nameList = names.join(' ');
    bool within = true;

    // Each transfer goes into an emptied folder (the server's for an upload,
    // a local one for a download) and counts only once all files arrived whole.
    const auto into = [&](const QString& dir, const std::function<bool()>& transfer) {
        removeAll(dir);
        const double ms = bench::timeMs(transfer);
        return ms >= 0 && sameFiles(source, dir) ? ms : -1;
    };
    bench::Comparison up;
    if (!bench::compare(
            [&] {
                return into(pub,
                            [&] { return runOwnSession(port, source, [](FTPSessionClass& s) { s.StartPutFile(); }); });
            },
            [&] {
                return into(pub, [&] { return bench::runLftp(port, "cd pub; lcd " + source + "; mput " + nameList); });
            },
            &up))
        return 1;
    bench::Comparison down;
    if (!bench::compare(
            [&] {
                return into(ours,
                            [&] { return runOwnSession(port, ours, [](FTPSessionClass& s) { s.StartGetFile(); }); });
            },
            [&] {
                return into(theirs,
                            [&] { return bench::runLftp(port, "cd pub; lcd " + theirs + "; mget " + nameList); });
            },
            &down))
        return 1;
    bench::report("download 200 x 64 KB", "lftp mget", down, 1.0, &within);
    bench::report("upload 200 x 64 KB", "lftp mput", up, 1.0, &within);
    return within ? 0 : 1;
}
