// The send-firmware job: progress window, re-sense, rescan, load, report.
#include "ui/main/Window1.h"

#include "core/App.h"
#include "device/MCULoader.h"
#include "device/ProgressWin.h"
#include "platform/Clock.h"
#include "platform/Effects.h"
#include "platform/Screens.h"
#include "platform/SerialLink.h"
#include "platform/Text.h"
#include "ui/main/JobScope.h"

#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>

// Runs a firmware load in two steps: the button claims the job and starts a timer, and the timer's
// handler takes the job over and does the work. The handler senses the module again if needed,
// rescans the firmware folder, loads and reports to both the progress window and the status log.
// The job object lives until the handler returns, and m_jobFailed must be right by then, because
// the hook that runs at the job's end reads it to decide whether a pending close goes ahead.
void Window1::SendQM27DTButton_Action()
{
    // Without a port the load could only wait for an answer that cannot come.
    if (!JobScope::running() && !Serial1->isOpen()) {
        Globals::SetStatusText("No serial port is open. Choose the module's port on the Port page.", false);
        return;
    }
    if (!startTimedJob("the firmware load", "Sending firmware", {SendQM27DTButton}))
        return;
    SendAllTimer->start();
}

void Window1::SendAllTimer_Action()
{
    // Takes the scope the button stored, or begins a new one if there is none. It must stay a
    // local of the whole function, since its destruction ends the job.
    const std::unique_ptr<JobScope> job = takeTimedJob("the firmware load", "Sending firmware");
    if (!job->started())
        return;
    const double startUs = platform::Microseconds();

    ProgressWin& progress = ProgressWin::instance();
    progress.setGeometry(platform::keepOnScreen(QRect(QPoint(Left() + 50, Top() + 150), progress.size())));
    progress.CloseIt->setEnabled(false);
    progress.show();
    progress.SetActivityLog("Tarnwell QM27DT Utility for Linux Version " + App::ShortVersion() + "\n");
    progress.SetActivityLog("QM27DT version " + Globals::m_strMcuVersion + ". " + " RS232 speed " +
                            platform::Format(Globals::m_dwBaudRate, "#####") + " bit/s.\n");
    progress.Refresh();

    bool skipLoad = false;
    // Only a module with status "Main" is sensed again; with another status the load goes ahead
    // without this check.
    if (platform::ieq(Globals::m_FirmwareStatus, "Main"))
        skipLoad = !CheckQM27DTVersions();
    // A skipped load counts as failed, so a pending close keeps the window open.
    m_jobFailed = skipLoad;
    if (!skipLoad) {
        // The rescan sets the file name that HasRequiredFiles tests, so it has to come first.
        Checklocalfiles();
        if (HasRequiredFiles()) {
            StatusField->verticalScrollBar()->setValue(StatusField->verticalScrollBar()->maximum());
            Globals::SetStatusText("Loading firmware from " + Globals::m_FolderPath, true);
            progress.ProgressBar1->setValue(0);
            progress.SetActivityLog("Starting firmware load\n");
            // Every way a load can end short of a confirmed version is a failure.
            if (!MCULoader::succeeded(MCULoader::LoadFirmware())) {
                m_jobFailed = true;
                Globals::SetStatusText("Firmware load failed", false);
            }
        } else {
            m_jobFailed = true;
            progress.SetActivityLog("One or more required firmware files is missing.\n");
            Globals::SetStatusText("One or more required firmware files is missing.", false);
            Globals::SetStatusText("Copy new files from Tarnwell server", false);
            platform::MsgBox("One or more required firmware files is missing.\n\nCopy new files from Tarnwell server");
        }
    }
    // Microseconds to seconds: 12,340,000 is reported as 12.3.
    const double seconds = (platform::Microseconds() - startUs) / 1e6;
    Globals::SetStatusText("Elapsed time: " + QString::number(seconds, 'f', 1) + " seconds", true);

    if (Globals::m_TraceMode) {
        progress.CloseIt->setEnabled(true);
        progress.SetActivityLog("Click \"Close\" to close this window\n");
        // The maximum comes first because QProgressBar ignores a value outside its range.
        progress.ProgressBar1->setMaximum(100);
        progress.ProgressBar1->setValue(100);
        progress.setMenuBarVisible(true);
        progress.Refresh();
    } else {
        progress.Close();
    }
    CheckQM27DTVersions();
    Globals::SetStatusText("Ready", false);
    // A button the job holds comes back when the job ends, not while it still runs.
    if (!JobScope::holds(SendQM27DTButton))
        SendQM27DTButton->setEnabled(Serial1->isOpen());
    SendQM27DTButton->repaint();
    App::DoEvents(-1);
}
