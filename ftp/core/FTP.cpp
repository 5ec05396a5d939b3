#include "ftp/core/FTP.h"

#include "core/App.h"
#include "core/FirmwareNames.h"
#include "core/Globals.h"
#include "device/MCULoader.h"
#include "ftp/core/FTPSessionClass.h"
#include "ftp/core/FTPStatusClass.h"
#include "ftp/core/FTPWire.h"
#include "platform/FolderHandle.h"
#include "platform/Streams.h"
#include "platform/Text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>

namespace FTP {

namespace {

const QString kUnverifiedSuffix = QStringLiteral(".unverified");

std::unique_ptr<FTPSessionClass> g_session;
std::function<QString()> g_localVersion;
// The temporary name the last chosen firmware file was fetched under; it
// becomes strFileName only after the Intel HEX check.
QString g_unverifiedName;
bool g_hexCopied = false;
bool g_abandoned = false;
// Why the last operation failed, as its end said it.
QString g_lastFailure;

void clearFlags()
{
    Globals::FTPDone = false;
    Globals::FTPError = false;
}

// Starts one operation and lets events run until its own end is reported.
// The session's inactivity timer and OperationDeadline bound the wait (the
// session also checks the deadline between reply lines, so one long pass of
// them can't outrun it); an operation that ended without a report counts as
// failed.
bool runOperation(const std::function<void(FTPSessionClass&)>& start)
{
    clearFlags();
    g_lastFailure.clear();
    if (g_abandoned || !g_session)
        return false;
    auto completion = std::make_shared<FTPCompletion>();
    if (!g_session->FTPStatusInstance)
        g_session->SetStatusReporting(true);
    g_session->FTPStatusInstance->track(completion);
    g_session->OperationLimit = OperationDeadline;
    start(*g_session);
    while (!completion->ended && g_session && g_session->operationRunning() && !g_session->endIfPastLimit())
        App::DoEvents(5);
    g_lastFailure = completion->failure;
    return completion->ended && completion->succeeded;
}

// Fetches name as FTPGetFile does, refused past limit while it arrives.
bool getFileWithin(const QString& name, qint64 limit)
{
    if (!g_session)
        return false;
    const qint64 before = g_session->DownloadLimit;
    g_session->DownloadLimit = limit;
    const bool fetched = FTPGetFile(name);
    if (g_session)
        g_session->DownloadLimit = before;
    return fetched;
}

QString folderPath(const QString& name)
{
    QString folder = Globals::m_FolderPath;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + name;
}

}  // namespace

FTPSessionClass* Session() { return g_session.get(); }

void setLocalVersionSource(std::function<QString()> source) { g_localVersion = std::move(source); }

bool lastHexVersionCopied() { return g_hexCopied; }

void abandon()
{
    g_abandoned = true;
    if (g_session && g_session->operationRunning())
        g_session->dropConnection(QStringLiteral("Error: The program is quitting. Ending session."));
}

bool abandoned() { return g_abandoned; }

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

void setFirmwareServerTls(const QString& value)
{
    const QString text = value.trimmed().toLower();
    if (text.isEmpty())
        return;
    if (text == QLatin1String("true") || text == QLatin1String("yes") || text == QLatin1String("1")) {
        FirmwareServerTls = true;
    } else if (text == QLatin1String("false") || text == QLatin1String("no") || text == QLatin1String("0")) {
        FirmwareServerTls = false;
    } else {
        FirmwareServerTls = true;
        Globals::SetStatusText(QStringLiteral("The setting FirmwareServerTls=\"") + value +
                                   QStringLiteral("\" was not understood; TLS is required."),
                               false);
    }
}

void removeStaleTemporaries(const QString& folder)
{
    // What a download or check left when the program ended under it: the
    // temporary names of the firmware and release-notes downloads
    // (".name.XXXXXX.part", the firmware's ".name.unverified" and its own
    // ".<that>.XXXXXX.part"), nothing else.
    static const QRegularExpression part(QStringLiteral("^\\.(.+)\\.[A-Za-z0-9]{6}\\.part$"));
    static const QRegularExpression unverified(QStringLiteral("^\\.(.+)\\.unverified$"));
    // Only a name with a version can have been fetched.
    const auto isFirmware = [](const QString& name) {
        return platform::Val(FirmwareNames::middlePart(name, FirmwareNames::kPrefix, FirmwareNames::kExtension)) > 0;
    };
    const auto isUnverified = [&](const QString& name) {
        const QRegularExpressionMatch m = unverified.match(name);
        return m.hasMatch() && isFirmware(m.captured(1));
    };
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        bool ours = isUnverified(name);
        if (const QRegularExpressionMatch m = part.match(name); !ours && m.hasMatch()) {
            const QString target = m.captured(1);
            ours = isFirmware(target) || isUnverified(target) ||
                   platform::ieq(target, FirmwareNames::kReleaseNotesOnServer);
        }
        if (ours)
            QFile::remove(dir.filePath(name));
    }
}

bool FTPLogon()
{
    // The session's sockets must go while the application object still
    // exists, not in the static destructors after it.
    static const bool releaseAtExit = [] {
        qAddPostRoutine([] { g_session.reset(); });
        return true;
    }();
    Q_UNUSED(releaseAtExit);
    g_abandoned = false;
    g_session = std::make_unique<FTPSessionClass>();
    // "host" or "host:port"
    QString host = FirmwareServerHost.trimmed();
    int port = 21;
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && !host.contains(QLatin1Char(']'))) {
        bool ok = false;
        const int p = host.mid(colon + 1).toInt(&ok);
        if (ok && p > 0 && p <= 65535) {
            port = p;
            host = host.left(colon);
        }
    }
    g_session->SetLoginInfo(host, QStringLiteral("anonymous"), AnonymousFtpPassword);
    g_session->CommandPort = port;
    g_session->FTPS = FirmwareServerTls;
    g_session->RequireDataProtection = FirmwareServerTls;
    g_session->TlsCaFile = FirmwareServerCaFile;
    g_session->SetStatusReporting(true);
    g_session->Timeout = kFirmwareServerTimeout;
    return runOperation([](FTPSessionClass& s) { s.Logon(); });
}

bool FTPChangeDir(const QString& dir)
{
    return runOperation([&dir](FTPSessionClass& s) {
        s.SetServerDirectoryPathName(dir);
        s.ChangeDir();
    });
}

QString FTPGetDirectory()
{
    const bool listed = runOperation([](FTPSessionClass& s) {
        s.UseNameList = true;
        s.ListingMaxLines = ftp::kMaxNameListNames;
        s.ListingMaxBytes = ftp::kMaxNameListBytes;
        s.GetDirList();
    });
    if (!listed)
        return QStringLiteral("ERROR");
    QString list = g_session->DirectoryFileList;
    list.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    list.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return list;
}

bool FTPGetFile(const QString& name)
{
    return runOperation([&name](FTPSessionClass& s) {
        Globals::FTPFile = name;
        s.AddFileName(name);
        s.GetSingleFile();
    });
}

bool FTPGetReleaseNotes()
{
    if (getFileWithin(FirmwareNames::kReleaseNotesOnServer, kMaxReleaseNotesBytes))
        return true;
    // The failure's own line is in the verbose log only; the job's log says
    // why in every mode.
    QString line =
        QStringLiteral("Unable to copy file \"") + FirmwareNames::kReleaseNotesOnServer + QStringLiteral("\"");
    if (!g_lastFailure.isEmpty())
        line += QStringLiteral(". ") + ftp::shownText(g_lastFailure);
    Globals::SetStatusText(line, false);
    return false;
}

void FTPLogoff()
{
    clearFlags();
    if (g_session)
        g_session->Logoff();
}

void FTPDisconnect()
{
    if (g_session)
        g_session->dropConnection(QString());
}

bool FTPGetNewVersion(const QStringList& names, const QString& prefix, const QString& extension, int& count)
{
    g_unverifiedName.clear();
    // Only plain names short enough for the local disk can become local
    // files; any other name on the server is passed over rather than chosen
    // and refused. Names are compared trimmed of the white space a listing
    // may carry, and of the "./" a server may put before the names of
    // "NLST .".
    QStringList plain;
    for (const QString& n : names) {
        QString trimmed = platform::Trim(n);
        if (trimmed.startsWith(QStringLiteral("./")))
            trimmed.remove(0, 2);
        plain << (ftp::fitsLocalName(trimmed) && ftp::isPlainName(trimmed) ? trimmed : QString());
    }
    const int best = FirmwareNames::newestIndex(plain, prefix, extension);
    const double local = g_localVersion ? platform::Val(g_localVersion()) : 0.0;
    if (best < 0 || !(platform::Val(FirmwareNames::middlePart(plain[best], prefix, extension)) > local))
        return false;
    ++count;
    strFileName = plain[best];
    if (!g_session)
        return false;
    // Fetched under a hidden name; FTPHexVerify puts it in place.
    const QString temporary = ftp::temporaryName(strFileName, kUnverifiedSuffix);
    g_session->DownloadTargetName = temporary;
    // A sound firmware file is far smaller; anything past the bound is
    // refused while it arrives.
    if (!getFileWithin(strFileName, kMaxFirmwareBytes)) {
        g_session->DownloadTargetName.clear();
        QFile::remove(folderPath(temporary));
        return false;
    }
    g_unverifiedName = temporary;
    return true;
}

bool FTPHexVerify()
{
    const QString name = strFileName;
    const QString finalPath = folderPath(name);
    const QString path = g_unverifiedName.isEmpty() ? finalPath : folderPath(g_unverifiedName);
    const QString unverified = g_unverifiedName;
    g_unverifiedName.clear();
    if (MCULoader::VerifyFirmware(path)) {
        int error = 0;
        if (!unverified.isEmpty() && !platform::replaceFile(path, finalPath, &error)) {
            Globals::SetStatusText(QStringLiteral("Rename failed on \"") + name + QStringLiteral("\". Error ") +
                                       QString::number(error) + QStringLiteral("."),
                                   false);
            return false;
        }
        // The name is what the next copy job judges by: it reaches the disk
        // now, not at the system's leisure. The file is in place whatever
        // the disk says; a flush it refused is the user's to know.
        if (!unverified.isEmpty()) {
            int flushError = 0;
            const platform::FolderHandle folder =
                platform::FolderHandle::open(QFileInfo(finalPath).absolutePath(), true, &flushError);
            if (folder.isOpen() && !folder.flush())
                flushError = errno;
            if (flushError != 0)
                Globals::SetStatusText(unflushedText(name, flushError), false);
        }
        Globals::SetStatusText(QStringLiteral("\"") + name + QStringLiteral("\" verification succeeded"), true);
        return true;
    }
    Globals::SetStatusText(QStringLiteral("\"") + name + QStringLiteral("\" verification failed"), false);
    errno = 0;
    if (std::remove(QFile::encodeName(path).constData()) == 0) {
        Globals::SetStatusText(QStringLiteral("Deleted file \"") + name + QStringLiteral("\""), false);
    } else {
        const int error = errno;
        Globals::SetStatusText(QStringLiteral("Delete failed on \"") + name + QStringLiteral("\". Error ") +
                                   QString::number(error) + QStringLiteral("."),
                               false);
    }
    return false;
}

bool FTPGetNewHexVersion(const QStringList& names, const QString& prefix, int& count)
{
    g_hexCopied = false;
    int failures = 0;
    for (;;) {
        if (!FTPGetNewVersion(names, prefix, FirmwareNames::kExtension, count))
            break;
        if (FTPHexVerify()) {
            g_hexCopied = true;
            break;
        }
        if (++failures >= 3) {
            Globals::SetStatusText(QStringLiteral("Unable to copy file \"") + strFileName + QStringLiteral("\""),
                                   false);
            break;
        }
    }
    return true;
}

}  // namespace FTP
