// The copy-new-files job: bring the firmware folder up to date from the
// firmware server, then rescan it and sense the module again.
#include "ui/main/Window1.h"

#include "core/FirmwareNames.h"
#include "device/RadioState.h"
#include "ftp/core/FTP.h"
#include "ftp/core/FTPSessionClass.h"
#include "platform/Effects.h"
#include "platform/Text.h"
#include "ui/main/JobScope.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

void Window1::CopyNewFilesButton_Action()
{
    if (!startTimedJob("the copy job", "Copying new files", {CopyNewFilesButton}))
        return;
    Checklocalfiles();
    Globals::mRETR = false;
    FTPTimer->start();
}

void Window1::FTPTimer_Action()
{
    const std::unique_ptr<JobScope> job = takeTimedJob("the copy job", "Copying new files");
    if (!job->started())
        return;
    DoMacDownload();
}

void Window1::killTimer_Action() {}
void Window1::licenseTimer_Action() {}

// Runs inside the copy job's scope (FTPTimer_Action), which holds the link.
void Window1::DoMacDownload()
{
    auto finish = [this] {
        CopyNewFilesButton->setEnabled(true);
        SendQM27DTButton->setEnabled(true);
    };
    // A step that failed leaves a connection nobody will use: it goes. When
    // the window is closing, no box waits for the user.
    auto failed = [&finish](const QString& message) {
        FTP::FTPDisconnect();
        if (!FTP::abandoned())
            platform::MsgBox(message);
        finish();
    };
    int count = 0;
    if (!FTP::FTPLogon())
        return failed("Logon to Tarnwell FTP server failed");
    if (!FTP::FTPChangeDir(FirmwareNames::kServerFolder))
        return failed("Could not find " + FirmwareNames::kServerFolder + " directory on Tarnwell server");
    const QString listing = FTP::FTPGetDirectory();
    if (platform::ieq(listing, "ERROR"))
        return failed("Error getting directory listing from ftp server.");
    const QStringList names = listing.split('\n');
    if (FTPSessionClass* session = FTP::Session()) {
        session->SetLocalDirectoryPathName(Globals::m_FolderPath);
        session->FlushDownloads = true;
    }
    FTP::FTPGetNewHexVersion(names, FirmwareNames::kPrefix, count);
    if (count < 1) {
        Globals::SetStatusText("Your folder has the most recent QM27DT firmware files from Tarnwell.", false);
    } else {
        // Only files that arrived (and, for firmware, passed the check) are counted.
        int copied = FTP::lastHexVersionCopied() ? 1 : 0;
        if (FTP::FTPGetReleaseNotes())
            ++copied;
        Globals::SetStatusText(
            "Copied " + QString::number(copied) + " files from Tarnwell to \"" + Globals::m_FolderPath + "\"", false);
    }
    FTP::FTPLogoff();
    Checklocalfiles();
    if (FTP::abandoned())
        return finish();

    const bool ok = RadioState::Refresh(2);
    writeModuleStateLine();
    if (ok) {
        MCUinstalledText->setText(Globals::m_strMcuVersion);
        CheckNewVersions();
    } else {
        MCUinstalledText->setText("--");
    }
    finish();
}
