// ftp-batch-bench: one own session downloading 200 files of 64 KB from a
// loopback vsftpd, and one uploading them, against lftp's mget and mput of
// the same files in one session, one file at a time. Each figure is the
// median of several runs; the ratio is ours / lftp (target: at most 1.3).

#include "ftp/FtpOperations.h"
#include "ftp/core/FTPSessionClass.h"
#include "support/FtpBench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <vector>

#include <sys/stat.h>

namespace {

constexpr int kRuns = 5;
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

bool runLftp(quint16 port, const QString& script)
{
    QProcess lftp;
    lftp.start("lftp", {"-c",
                        "set ftp:ssl-allow no; set xfer:clobber on; set cmd:fail-exit yes; open -u anonymous,bench@ "
                        "ftp://127.0.0.1:" +
                            QString::number(port) + "; " + script});
    lftp.waitForFinished(600000);
    return lftp.exitStatus() == QProcess::NormalExit && lftp.exitCode() == 0;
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
    int status = 0;
    const auto report = [&status](const char* what, double a, double b) {
        const double ratio = a / b;
        std::printf("%s: ours %.1f ms, lftp %.1f ms, ratio %.2f\n", what, a, b, ratio);
        if (ratio > 1.3)
            status = 1;
    };

    // Upload first: the download then fetches what arrived.
    std::vector<double> upOurs, upTheirs, downOurs, downTheirs;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        if (!runOwnSession(port, source, [](FTPSessionClass& s) { s.StartPutFile(); }) || !sameFiles(source, pub)) {
            std::fprintf(stderr, "our upload failed\n");
            return 1;
        }
        upOurs.push_back(t.nsecsElapsed() / 1e6);
        for (const QString& n : names)
            QFile::remove(pub + "/" + n);

        t.restart();
        if (!runLftp(port, "cd pub; lcd " + source + "; mput " + names.join(' ')) || !sameFiles(source, pub)) {
            std::fprintf(stderr, "lftp's upload failed\n");
            return 1;
        }
        upTheirs.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        if (!runOwnSession(port, ours, [](FTPSessionClass& s) { s.StartGetFile(); }) || !sameFiles(source, ours)) {
            std::fprintf(stderr, "our download failed\n");
            return 1;
        }
        downOurs.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        if (!runLftp(port, "cd pub; lcd " + theirs + "; mget " + names.join(' ')) || !sameFiles(source, theirs)) {
            std::fprintf(stderr, "lftp's download failed\n");
            return 1;
        }
        downTheirs.push_back(t.nsecsElapsed() / 1e6);
        for (const QString& n : names) {
            QFile::remove(ours + "/" + n);
            QFile::remove(theirs + "/" + n);
        }
    }
    report("download 200 x 64 KB", bench::median(downOurs), bench::median(downTheirs));
    report("upload 200 x 64 KB", bench::median(upOurs), bench::median(upTheirs));
    return status;
}
