/*
 * Builds curl's argument lists, runs curl and picks its output apart. A caller passes
 * listingArguments() or downloadArguments() to run() with a QProcess of its own and reads the
 * outcome from RunResult. The time limit is one shared value read by the arguments, by the wait in
 * run() and by errorText(), so it should not change between building the arguments and reading the
 * error.
 */
#include "ui/main/ShellDownload.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QUrl>

#include <sys/resource.h>

#include "core/FirmwareNames.h"
#include "platform/Clock.h"
#include "platform/Text.h"

namespace ShellDownload {

namespace {

std::chrono::seconds g_timeLimit{120};
// curl gets this long beyond its own limit before the program stops it.
constexpr std::chrono::seconds kGrace{5};
constexpr int kPollMs = 5;

}  // namespace

QString directoryUrl(const QString& host) { return "ftp://" + host + FirmwareNames::kServerFolder + "/"; }

QString fileUrl(const QString& host, const QString& name)
{
    // Percent-encoding leaves only ASCII, so fromLatin1 loses nothing; a blank becomes "%20" and a
    // slash "%2F".
    return directoryUrl(host) + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

std::chrono::seconds timeLimit() { return g_timeLimit; }
void setTimeLimit(std::chrono::seconds limit) { g_timeLimit = limit; }

namespace {

QStringList common()
{
    // -sS: no progress meter (it would be glued to the protocol lines), errors still shown.
    return {"-sS", "--globoff", "--max-time", QString::number(g_timeLimit.count())};
}

}  // namespace

// "-l" asks for bare names, one a line; the slash at the end of the address makes curl list the
// directory instead of fetching a file.
QStringList listingArguments(const QString& host) { return common() << "-l" << directoryUrl(host); }

QStringList downloadArguments(const QString& url, const QString& outputPath, qint64 maxBytes)
{
    // "-v" makes curl print its dialogue with the server, the source of the lines that
    // binaryReplyFileName() and loggable() deal with.
    return common() << "-v"
                    << "--max-filesize" << QString::number(maxBytes) << "-o" << outputPath << url;
}

QString RunResult::errorText() const
{
    switch (ending) {
    case Ending::Exited:
        return QString::number(exitCode);
    case Ending::TimedOut:
        return "no answer within " + QString::number(g_timeLimit.count()) + " seconds";
    case Ending::NotStarted:
    case Ending::Crashed:
        return error;
    }
    return error;
}

RunResult run(QProcess& process, const QStringList& arguments, qint64 fileSizeLimit)
{
    RunResult r;
    process.setProgram(QStringLiteral("curl"));
    process.setArguments(arguments);
    // Set in the child before curl starts: the kernel refuses each write
    // past the bound, so the file never holds more.
    process.setChildProcessModifier([fileSizeLimit] {
        if (fileSizeLimit > 0) {
            // The hard limit is lowered with the soft one, so a curl without privileges cannot
            // raise it again.
            const rlimit limit{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
    });
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(10000)) {
        r.ending = Ending::NotStarted;
        r.error = "curl could not be started: " + process.errorString();
        return r;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    // With the default limit this is 125000 ms: curl normally gives up by itself at 120 s and
    // reports its own exit code, and only one that hangs longer is killed.
    const qint64 limitMs = std::chrono::milliseconds(g_timeLimit + kGrace).count();
    // The state changes only once QProcess has handled the child's end, so this loop relies on
    // events being processed during the sleep below.
    while (process.state() != QProcess::NotRunning) {
        if (elapsed.elapsed() > limitMs) {
            process.kill();
            // Gives the killed curl up to 5 s to be collected, so that the caller's QProcess is
            // normally idle again on return.
            process.waitForFinished(5000);
            r.ending = Ending::TimedOut;
            return r;
        }
        platform::sleepCurrentThread(kPollMs);
    }
    if (process.exitStatus() == QProcess::CrashExit) {
        r.ending = Ending::Crashed;
        r.error = "curl ended abnormally";
        return r;
    }
    r.ending = Ending::Exited;
    r.exitCode = process.exitCode();
    return r;
}

QString cleanListing(const QString& output)
{
    QString s = output;
    s.remove(u'#');
    s.remove(QStringLiteral(" 100.0%"));
    return platform::Trim(s);
}

bool isProgress(const QString& piece)
{
    // The bar ("#####  42.0%") and its spinner ("#=#=#", "-=O=-") hold only these.
    const QString t = platform::Trim(piece);
    // The "#" is required because the other characters also occur in plain text: "226" would pass
    // the loop below without being a bar.
    if (t.isEmpty() || !t.contains(u'#'))
        return false;
    for (QChar c : t)
        if (!(c == u'#' || c == u'=' || c == u'-' || c == u'O' || c == u'.' || c == u'%' || c == u' ' || c.isDigit()))
            return false;
    return true;
}

QString binaryReplyFileName(const QString& line)
{
    if (!line.contains(QLatin1String("BINARY mode data"), Qt::CaseInsensitive))
        return {};
    const QStringList fields = line.split(u' ');
    // In "< 150 Opening BINARY mode data connection for fw.bin (1234 bytes)" the "<" is field 0
    // and "fw.bin" field 8. A doubled blank would add an empty field and shift the count.
    return fields.size() >= 9 ? platform::Trim(fields[8]) : QString();
}

QString loggable(const QString& line)
{
    // Six characters keep "> PASS" and drop the blank and all that follows it.
    if (line.startsWith(QLatin1String("> PASS "), Qt::CaseInsensitive))
        return line.left(6);
    return line;
}

}  // namespace ShellDownload
