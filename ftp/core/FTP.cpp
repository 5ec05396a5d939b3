#include "ftp/core/FTP.h"

#include "core/App.h"
#include "core/FirmwareNames.h"
#include "core/Globals.h"
#include "device/MCULoader.h"
#include "ftp/core/FTPSessionClass.h"
#include "ftp/core/FTPWire.h"
#include "platform/Streams.h"
#include "platform/Text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>

namespace FTP {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kFirmwareServerTimeout = 60s;
const QString kUnverifiedSuffix = QStringLiteral(".unverified");

std::unique_ptr<FTPSessionClass> g_session;
std::function<QString()> g_localVersion;
// The temporary name the last chosen firmware file was fetched under; it
// becomes strFileName only after the Intel HEX check.
QString g_unverifiedName;
bool g_hexCopied = false;
bool g_abandoned = false;

void clearFlags()
{
    Globals::FTPDone = false;
    Globals::FTPError = false;
}

// Lets events run until the status callbacks report the outcome. The
// session's inactivity timer bounds the wait; an operation that ended
// without a report counts as failed.
bool waitForOutcome()
{
    if (g_abandoned)
        return false;
    while (!Globals::FTPDone && !Globals::FTPError && g_session && g_session->operationRunning())
        App::DoEvents(5);
    return Globals::FTPDone && !Globals::FTPError;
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

void removeStaleTemporaries(const QString& folder)
{
    // What a download or check left when the program ended under it: the
    // hidden names the downloads use (".name.XXXXXX.part", ".name.part",
    // ".name.unverified"), nothing else.
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (!name.startsWith(QLatin1Char('.')))
            continue;
        if (name.endsWith(kUnverifiedSuffix) || name.endsWith(QLatin1String(".part")))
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
    clearFlags();
    g_session->Logon();
    return waitForOutcome();
}

bool FTPChangeDir(const QString& dir)
{
    if (!g_session)
        return false;
    g_session->SetServerDirectoryPathName(dir);
    clearFlags();
    g_session->ChangeDir();
    return waitForOutcome();
}

QString FTPGetDirectory()
{
    if (!g_session)
        return QStringLiteral("ERROR");
    clearFlags();
    g_session->UseNameList = true;
    g_session->ListingMaxLines = ftp::kMaxNameListNames;
    g_session->ListingMaxBytes = ftp::kMaxNameListBytes;
    g_session->GetDirList();
    if (!waitForOutcome())
        return QStringLiteral("ERROR");
    QString list = g_session->DirectoryFileList;
    list.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    list.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return list;
}

bool FTPGetFile(const QString& name)
{
    if (!g_session)
        return false;
    clearFlags();
    Globals::FTPFile = name;
    g_session->AddFileName(name);
    g_session->GetSingleFile();
    return waitForOutcome();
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
    // Only plain names can become local files; any other name on the server
    // is passed over rather than chosen and refused.
    // Names are compared trimmed of the white space a listing may carry.
    QStringList plain;
    for (const QString& n : names) {
        const QString trimmed = platform::Trim(n);
        plain << (ftp::isPlainName(trimmed) ? trimmed : QString());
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
    g_session->DownloadLimit = kMaxFirmwareBytes;
    const bool fetched = FTPGetFile(strFileName);
    g_session->DownloadLimit = 0;
    if (!fetched) {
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
            Globals::SetStatusText(QStringLiteral("Delete failed on \"") + name + QStringLiteral("\". Error ") +
                                       QString::number(error) + QStringLiteral("."),
                                   false);
            return false;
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
