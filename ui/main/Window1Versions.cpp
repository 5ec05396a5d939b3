// Turning a sensing of the module into what the user sees.
#include "ui/main/Window1.h"

#include "core/App.h"
#include "device/RadioState.h"
#include "platform/Effects.h"
#include "platform/SerialLink.h"
#include "platform/Text.h"
#include "ui/dialogs/MessageWindow.h"
#include "ui/main/JobScope.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

QString speedText() { return platform::Format(Globals::m_dwBaudRate, "#####"); }

QString versionLine()
{
    return "QM27DT version " + Globals::m_strMcuVersion + ". RS-232 speed " + speedText() + " bps.";
}

bool stateIs(const char* state) { return platform::ieq(Globals::m_FirmwareStatus, state); }

}  // namespace

// Port and speed go into the title only after a successful sensing; otherwise it falls back to the
// bare program name and version.
void Window1::setTitleForSensing(bool ok)
{
    if (ok)
        setWindowTitle("Tarnwell QM27DT Utility v" + App::ShortVersion() + " on " +
                       SerialPortMenu->currentText().toUpper() + " at " + speedText() + " bps");
    else
        setWindowTitle("Tarnwell QM27DT Utility Version " + App::ShortVersion());
}

void Window1::UIElementsEnable(bool enable)
{
    // A load keeps its Send button disabled until it ends, whatever a sensing
    // inside it found; without an open port there is nothing to send to.
    if (!JobScope::holds(SendQM27DTButton))
        SendQM27DTButton->setEnabled(enable && Serial1->isOpen());
}

// Works from the status the last sensing left in Globals. A status other than these three writes
// no line.
void Window1::writeModuleStateLine()
{
    if (stateIs("Unknown"))
        Globals::SetStatusText("QM27DT is not responding.", false);
    else if (stateIs("Bootloader"))
        Globals::SetStatusText("QM27DT waiting for firmware load.", false);
    else if (stateIs("Main"))
        Globals::SetStatusText(versionLine(), false);
}

// The label written here is also an input: CheckNewVersions reads the installed version back from
// it, so this has to run before that comparison.
void Window1::showSensingResult(bool ok)
{
    MCUinstalledText->setText(ok ? Globals::m_strMcuVersion : QStringLiteral("--"));
    setTitleForSensing(ok);
    // A module waiting in its bootloader can still take a firmware load.
    UIElementsEnable(ok || stateIs("Bootloader"));
}

bool Window1::CheckQM27DTVersions()
{
    // Sensing comes first, because the two calls after it read the firmware status and version
    // from Globals.
    const bool ok = RadioState::Refresh(2);
    writeModuleStateLine();
    showSensingResult(ok);
    // Enabled after a failed sensing too, so the user can try again.
    GetRevButton->setEnabled(true);
    return ok;
}

void Window1::CheckNewVersions()
{
    bool newer = false;
    if (MCUinstalledText->text() != "N/A")
        newer = platform::Val(MCUinstalledText->text()) < platform::Val(MCUavailableText->text());
    if (!newer || stateIs("Unknown"))
        return;
    // The beep and the window are kept for a module running its main firmware outside startup. A
    // module in its bootloader gets just the status line below.
    if (stateIs("Main") && !mStartup) {
        platform::Beep();
        MessageWindow::instance().ShowModal();
    }
    Globals::SetStatusText("New firmware is available for your QM27DT", false);
}

void Window1::GetRevButton_Action()
{
    if (!startTimedJob("the version check", "Checking versions", {GetRevButton}))
        return;
    Checklocalfiles();
    QM27DTVersionsTimer->start();
    CheckNewVersions();
}

void Window1::QM27DTVersionsTimer_Action()
{
    // Held in a local so that the job lasts until the sensing below has finished.
    const std::unique_ptr<JobScope> job = takeTimedJob("the version check", "Checking versions");
    if (!job->started())
        return;
    CheckQM27DTVersions();
}

void Window1::TestCommunicationsButton_Action()
{
    const JobScope job("the communications test", "Testing communications");
    if (!job.started())
        return;
    const bool ok = RadioState::Refresh(1);
    if (stateIs("Bootloader")) {
        const QString text = "QM27DT waiting for firmware load. RS-232 speed " + speedText() + " bps.";
        MyMsgBox(text);
        Globals::SetStatusText(text, false);
    } else if (stateIs("Main")) {
        MyMsgBox("QM27DT version " + Globals::m_strMcuVersion + ". \nRS-232 speed " + speedText() + " bps.");
        Globals::SetStatusText(versionLine(), false);
    } else {
        MyMsgBox("QM27DT is not responding.");
    }
    showSensingResult(ok);
    // Borrowed to keep CheckNewVersions from beeping and opening its window right after the
    // message box above; the status line is still written. It must be cleared again, because
    // Serial1_DataAvailable shows no module text while it is set.
    mStartup = true;
    CheckNewVersions();
    mStartup = false;
}
