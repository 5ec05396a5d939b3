// The curl road to the firmware server. No control starts it; the copy
// button runs the program's own FTP client instead.
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextEdit>

#include "core/FirmwareNames.h"
#include "core/Globals.h"
#include "device/MCULoader.h"
#include "device/RadioState.h"
#include "ftp/core/FTP.h"
#include "ftp/core/FTPWire.h"
#include "platform/Streams.h"
#include "platform/Text.h"
#include "ui/main/JobScope.h"
#include "ui/main/ShellDownload.h"
#include "ui/main/Window1.h"

namespace {

// Fetches name from the server's firmware directory into the firmware folder:
// curl writes a temporary file there, which takes the final name only after
// curl succeeded (and, for firmware, the file reads as sound Intel HEX).
bool fetchIntoFolder(QProcess& shell, const QString& host, const QString& folder, const QString& name, bool firmware)
{
    if (!ftp::isPlainName(name)) {
        Globals::SetStatusText("Unable to copy file \"" + name + "\": not a plain file name.", false);
        return false;
    }
    const QString finalPath = folder + name;
    const QString partPath = folder + "." + name + ".part";
    QFile::remove(partPath);
    shell.setProcessChannelMode(QProcess::MergedChannels);
    // Bound as the program's own client bounds the same files.
    const qint64 bound = firmware ? FTP::kMaxFirmwareBytes : FTP::kMaxReleaseNotesBytes;
    const ShellDownload::RunResult r = ShellDownload::run(
        shell, ShellDownload::downloadArguments(ShellDownload::fileUrl(host, name), partPath, bound), bound);
    if (!r.ok() || !QFile::exists(partPath)) {
        // 63: curl's "maximum file size exceeded"; a file at the bound after
        // a failure was stopped there.
        const bool tooLarge =
            (r.ending == ShellDownload::Ending::Exited && r.exitCode == 63) || QFileInfo(partPath).size() >= bound;
        QFile::remove(partPath);
        Globals::SetStatusText(
            "Unable to copy file \"" + name + "\". Error: " +
                (tooLarge ? "\"" + name + "\" is larger than " + QString::number(bound) + " bytes." : r.errorText()),
            false);
        return false;
    }
    if (firmware && !MCULoader::VerifyFirmware(partPath)) {
        QFile::remove(partPath);
        Globals::SetStatusText("\"" + name + "\" verification failed", false);
        return false;
    }
    if (!platform::replaceFile(partPath, finalPath)) {
        Globals::SetStatusText("Unable to copy file \"" + name + "\"", false);
        return false;
    }
    return true;
}

}  // namespace

void Window1::MyShell_Completed() {}

void Window1::MyShell_DataAvailable()
{
    // Every status line lets pending events run, curl's next output among
    // them: a call from inside this one only asks the running one to read on,
    // so lines are handled once and in order.
    if (m_readingShell) {
        m_shellMoreOutput = true;
        return;
    }
    m_readingShell = true;
    do {
        m_shellMoreOutput = false;
        readShellOutput();
    } while (m_shellMoreOutput);
    m_readingShell = false;
}

void Window1::readShellOutput()
{
    const QString output = QString::fromLocal8Bit(MyShell->readAllStandardOutput());
    if (bGettingDIR)
        Globals::m_Data = output;
    else
        Globals::m_Data += output;
    QStringList lines = Globals::m_Data.split(u'\n');
    if (!bGettingDIR) {
        // An unfinished last line waits for the rest of it.
        Globals::m_Data = lines.takeLast();
    }
    for (const QString& raw : std::as_const(lines)) {
        // Progress output is redrawn with carriage returns inside one line.
        for (const QString& piece : raw.split(u'\r')) {
            const QString line = platform::Trim(piece);
            if (line.isEmpty() || ShellDownload::isProgress(line))
                continue;
            Globals::SetStatusText(ShellDownload::loggable(line), true);
            if (line.contains(QLatin1String("connected"), Qt::CaseInsensitive) && !bConnected) {
                bConnected = true;
                Globals::SetStatusText("Connected to Tarnwell server.", false);
                Globals::SetStatusText("Copying files to \"" + Globals::m_FolderPath + "\"", false);
            }
            const QString name = ShellDownload::binaryReplyFileName(line);
            if (!name.isEmpty())
                Globals::SetStatusText("Copied \"" + name + "\" from Tarnwell", false);
        }
    }
    QScrollBar* bar = StatusField->verticalScrollBar();
    bar->setValue(bar->maximum());
}

bool Window1::cURLGetNewVersion(const QStringList& names, const QString& prefix, const QString& extension)
{
    QStringList trimmed;
    trimmed.reserve(names.size());
    for (const QString& n : names)
        trimmed << platform::Trim(n);
    const int best = FirmwareNames::newestIndex(trimmed, prefix, extension);
    if (best < 0)
        return false;
    const double bestValue = platform::Val(FirmwareNames::middlePart(trimmed[best], prefix, extension));
    if (!(platform::Val(hmcuVersion) < bestValue))
        return false;
    strFileName = trimmed[best];
    return true;
}

void Window1::DoDownload()
{
    const JobScope job("the download", "Copying new files", {CopyNewFilesButton});
    if (!job.started())
        return;
    CopyNewFilesButton->repaint();
    const QString host = FTP::FirmwareServerHost;
    Globals::SetStatusText("Connecting to " + host + ". Please be patient, this takes a few seconds.", false);
    bGettingDIR = true;
    bConnected = false;

    ShellDownload::RunResult listing;
    {
        // The listing is read whole when curl has ended, not line by line.
        const QSignalBlocker quiet(MyShell);
        MyShell->setProcessChannelMode(QProcess::SeparateChannels);
        listing = ShellDownload::run(*MyShell, ShellDownload::listingArguments(host));
        Globals::m_Data = ShellDownload::cleanListing(QString::fromLocal8Bit(MyShell->readAllStandardOutput()));
        MyShell->readAllStandardError();
    }
    if (!listing.ok()) {
        bGettingDIR = false;
        Globals::m_Data.clear();
        Globals::SetStatusText("Unable to connect to Tarnwell server. Error: " + listing.errorText(), false);
        CopyNewFilesButton->setEnabled(true);
        return;
    }
    const QStringList names = Globals::m_Data.split(u'\n');
    bGettingDIR = false;
    Globals::m_Data.clear();

    if (cURLGetNewVersion(names, FirmwareNames::kPrefix, FirmwareNames::kExtension)) {
        // Only files that arrived whole (and firmware that reads as Intel HEX) are counted.
        int copied = 0;
        // Both files go where the folder was when the job began.
        const QString folder = Globals::m_FolderPath;
        if (fetchIntoFolder(*MyShell, host, folder, strFileName, true))
            ++copied;
        if (fetchIntoFolder(*MyShell, host, folder, FirmwareNames::kReleaseNotesOnServer, false))
            ++copied;
        MyShell_DataAvailable();
        Globals::m_Data.clear();
        Globals::SetStatusText("Copied " + QString::number(copied) + " files from Tarnwell.", false);
    } else {
        Globals::SetStatusText("Your folder has the most recent QM27DT firmware files from Tarnwell.", false);
    }

    Checklocalfiles();
    const bool sensed = RadioState::Refresh(2);
    if (platform::ieq(Globals::m_FirmwareStatus, "Unknown"))
        Globals::SetStatusText("QM27DT is not responding.", false);
    else if (platform::ieq(Globals::m_FirmwareStatus, "Bootloader"))
        Globals::SetStatusText("QM27DT waiting for firmware load.", false);
    if (sensed) {
        MCUinstalledText->setText(Globals::m_strMcuVersion);
        CheckNewVersions();
        CopyNewFilesButton->setEnabled(true);
        SendQM27DTButton->setEnabled(true);
        Globals::SetStatusText("Ready", false);
    } else {
        MCUinstalledText->setText("--");
        Globals::SetStatusText("Ready", false);
        CopyNewFilesButton->setEnabled(true);
    }
}
