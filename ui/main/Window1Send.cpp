// The send-firmware job: progress window, re-sense, rescan, load, report.
#include "ui/main/Window1.h"

#include "core/App.h"
#include "core/LinkGuard.h"
#include "device/MCULoader.h"
#include "device/ProgressWin.h"
#include "platform/Clock.h"
#include "platform/Effects.h"
#include "platform/Text.h"

#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>

void Window1::SendQM27DTButton_Action()
{
    SendQM27DTButton->setEnabled(false);
    SendAllTimer->start();
}

void Window1::SendAllTimer_Action()
{
    LinkGuard guard("the firmware load");
    if (!guard.acquired()) {
        Globals::SetStatusText(LinkGuard::refusalText("Sending firmware"), false);
        SendQM27DTButton->setEnabled(true);
        return;
    }
    jobStarted();
    const double startUs = platform::Microseconds();

    ProgressWin& progress = ProgressWin::instance();
    progress.move(Left() + 50, Top() + 150);
    progress.CloseIt->setEnabled(false);
    progress.show();
    progress.SetActivityLog("Tarnwell QM27DT Utility for Linux Version " + App::ShortVersion() + "\n");
    progress.SetActivityLog("QM27DT version " + Globals::m_strMcuVersion + ". " + " RS232 speed " +
                            platform::Format(Globals::m_dwBaudRate, "#####") + " bit/s.\n");
    progress.Refresh();

    bool skipLoad = false;
    if (platform::ieq(Globals::m_FirmwareStatus, "Main"))
        skipLoad = !CheckQM27DTVersions();
    if (!skipLoad) {
        Checklocalfiles();
        if (HasRequiredFiles()) {
            StatusField->verticalScrollBar()->setValue(StatusField->verticalScrollBar()->maximum());
            Globals::SetStatusText("Loading firmware from " + Globals::m_FolderPath, true);
            progress.ProgressBar1->setValue(0);
            progress.SetActivityLog("Starting firmware load\n");
            if (!MCULoader::Load())
                Globals::SetStatusText("Firmware load failed", false);
        } else {
            progress.SetActivityLog("One or more required firmware files is missing.\n");
            Globals::SetStatusText("One or more required firmware files is missing.", false);
            Globals::SetStatusText("Copy new files from Tarnwell server", false);
            platform::MsgBox("One or more required firmware files is missing.\n\nCopy new files from Tarnwell server");
        }
    }
    const double seconds = (platform::Microseconds() - startUs) / 1e6;
    Globals::SetStatusText("Elapsed time: " + QString::number(seconds, 'f', 1) + " seconds", true);

    if (Globals::m_TraceMode) {
        progress.CloseIt->setEnabled(true);
        progress.SetActivityLog("Click \"Close\" to close this window\n");
        progress.ProgressBar1->setMaximum(100);
        progress.ProgressBar1->setValue(100);
        progress.setMenuBarVisible(true);
        progress.Refresh();
    } else {
        progress.Close();
    }
    CheckQM27DTVersions();
    Globals::SetStatusText("Ready", false);
    SendQM27DTButton->setEnabled(true);
    SendQM27DTButton->repaint();
    App::DoEvents(-1);
    jobEnded();
}
