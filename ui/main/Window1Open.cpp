// Opening and closing of the main window, and the preferences it keeps.
#include "ui/main/Window1.h"

#include "core/App.h"
#include "core/EasyPrefs.h"
#include "core/LinkGuard.h"
#include "core/MenuBar1.h"
#include "device/DevicePorts.h"
#include "ftp/core/FTP.h"
#include "platform/Effects.h"
#include "platform/InputHold.h"
#include "platform/Quit.h"
#include "platform/Screens.h"
#include "platform/SerialLink.h"
#include "platform/SpecialFolders.h"
#include "platform/Text.h"
#include "ui/dialogs/LicenseAgreement.h"
#include "ui/dialogs/initWin.h"
#include "ui/main/JobScope.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

#include <algorithm>

namespace {

QString macroKey(int n, const char* kind) { return "Macro" + QString::number(n) + kind; }

}  // namespace

void Window1::wireDevicePorts()
{
    device::setMainWindowPorts(
        Serial1, [this](const QString& text) { MCUinstalledText->setText(text); },
        [this] { return MCUavailableText->text(); });
    FTP::setLocalVersionSource([this] { return hmcuVersion; });
    connect(Serial1, &platform::SerialLink::lost, this, [this] {
        m_portLost = true;
        UIElementsEnable(false);
        Globals::SetStatusText("The serial port " + Serial1->SerialPort() +
                                   " is no longer available. Check the cable, then choose the port again.",
                               false);
    });
}

QString Window1::defaultFolderPath() const
{
    const QString data = platform::applicationDataFolder();
    if (data.isEmpty())
        return {};
    return QDir::cleanPath(data + "/Tarnwell/QM27DT Firmware") + "/";
}

QRect Window1::onScreen(const QRect& frame, int menuHeight)
{
    // A saved size larger than the screen would make a window nobody can use
    // (and one of 100000 pixels takes gigabytes); no smaller than the form allows.
    QRect bounded = frame;
    if (const QRect area = platform::availableAreaFor(frame); !area.isEmpty()) {
        const QSize least = QSize(kDesignWidth, kDesignHeight + 20);
        bounded.setWidth(std::clamp(frame.width(), least.width(), std::max(least.width(), area.width())));
        bounded.setHeight(
            std::clamp(frame.height(), least.height(), std::max(least.height(), area.height() - menuHeight)));
    }
    for (QScreen* s : QGuiApplication::screens())
        if (s->availableGeometry().intersects(bounded))
            return bounded;
    QScreen* main = QGuiApplication::primaryScreen();
    if (!main)
        return bounded;
    const QRect avail = main->availableGeometry();
    QRect moved = bounded;
    moved.moveTopLeft(avail.topLeft() + QPoint(20, 20));
    return moved;
}

void Window1::Event_Open()
{
    App::setAutoQuit(true);
    mStartup = true;
    setWindowTitle("Tarnwell QM27DT Utility Version " + App::ShortVersion());
    wireDevicePorts();
    wireDialogHooks();
    AddMenuHandlers();
    // A click that a job's wait does not take is said in the log, once a job.
    platform::setClickNotice(&JobScope::clicksNotTaken);
    platform::setKeyDropNotice([] {
        Globals::SetStatusText("Keys typed in a window that closed before they could run were not used.", false);
    });
    JobScope::setEndedHook([this] {
        // The job gave the Send button back; a lost port has nothing to send to.
        if (m_portLost)
            SendQM27DTButton->setEnabled(false);
        const bool failed = std::exchange(m_jobFailed, false);
        if (m_closePending && !jobRunning()) {
            m_closePending = false;
            if (failed) {
                // The user must see a failed load: the module may wait in its
                // bootloader. A Quit asked meanwhile is not carried out either.
                platform::dropDeferredQuit();
                Globals::SetStatusText("The window stays open: the job failed.", false);
            } else if (platform::quitDeferred()) {
                // Every window the job kept open goes now, the progress window
                // that trace mode keeps included; never under the job's stack.
                QMetaObject::invokeMethod(
                    qApp, [] { MenuBar1::quit(); }, Qt::QueuedConnection);
            } else {
                QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
            }
        }
    });

    EasyPrefs::InitPrefFile("QM27DTUtilPrefs");
    if (!EasyPrefs::lastError().isEmpty())
        Globals::SetStatusText(EasyPrefs::lastError() + " Settings are kept until the program ends.", false);
    m_Port = -1;
    m_PortName = EasyPrefs::GetPrefString("PortName", "");
    QString folder = EasyPrefs::GetPrefString("FolderPath", "");
    Globals::m_ConfigFolderPath = EasyPrefs::GetPrefString("ConfigFolderPath", "");
    FTP::FirmwareServerHost = EasyPrefs::GetPrefString("FirmwareServerHost", FTP::FirmwareServerHost);
    FTP::AnonymousFtpPassword = EasyPrefs::GetPrefString("AnonymousFtpPassword", FTP::AnonymousFtpPassword);
    FTP::setFirmwareServerTls(EasyPrefs::GetPrefString("FirmwareServerTls", QString()));

    Globals::m_Verbose = EasyPrefs::GetPrefBoolean("Verbose", false);
    Globals::m_TabPanel = EasyPrefs::GetPrefNumber("Tab", 0);
    Globals::m_TraceMode = EasyPrefs::GetPrefBoolean("TraceMode", false);
    followTraceMode();
    Globals::m_FirmwareStatus = "Unknown";
    MenuBar1::syncChecks();

    mCommandMacroButtonText.clear();
    mCommandMacroCommandText.clear();
    for (int n = 1; n <= 16; ++n)
        mCommandMacroButtonText.append(EasyPrefs::GetPrefString(macroKey(n, "Button"), "Macro " + QString::number(n)));
    for (int n = 1; n <= 16; ++n)
        mCommandMacroCommandText.append(EasyPrefs::GetPrefString(macroKey(n, "Command"), ""));
    for (int i = 0; i < 16; ++i)
        CommandMacroButton[i]->setText(mCommandMacroButtonText[i]);

    // The saved frame, one value after the other; the content area is the
    // window's size without its menu bar.
    const int menuHeight = menuBar()->sizeHint().height();
    QRect frame(geometry().left(), geometry().top(), width(), height() - menuHeight);
    // Clamped before any arithmetic: a saved value near 2^31 would overflow
    // the frame's edges. No screen comes near a million pixels.
    static constexpr int kFrameLimit = 1'000'000;
    const auto saved = [](const char* key, int fallback, int least) {
        return std::clamp(EasyPrefs::GetPrefNumber(key, fallback), least, kFrameLimit);
    };
    frame.moveLeft(saved("winLEFT", frame.left(), -kFrameLimit));
    frame.setWidth(saved("winWIDTH", frame.width(), 0));
    frame.moveTop(saved("winTOP", frame.top(), -kFrameLimit));
    frame.setHeight(saved("winHEIGHT", frame.height(), 0));
    frame = onScreen(frame, menuHeight);
    setGeometry(frame.left(), frame.top(), frame.width(), frame.height() + menuHeight);

    // The first start asks for the licence; declining (or a missing licence
    // file) ends the program, with nothing written.
    if (EasyPrefs::GetPrefNumber("First", 0) == 0) {
        hide();
        if (!LicenseAgreement::askAtFirstStart()) {
            platform::requestQuit();
            return;
        }
    }

    hide();
    initWin& box = initWin::instance();
    box.setLeft(Left() + 200);
    box.StaticText1->setText("Initializing...");
    box.Show();
    App::DoEvents(-1);

    const QString defaultFolder = defaultFolderPath();
    if (!defaultFolder.isEmpty()) {
        QDir().mkpath(defaultFolder);
        if (folder.isEmpty())
            folder = defaultFolder;
    }
    // The saved path as it was written; the scan below judges it.
    Globals::m_FolderPath = folder;
    FolderPath->setText(folder);

    Globals::SetStatusText("Tarnwell QM27DT Utility for Linux Version " + App::ShortVersion(), false);
    GetOSVersion();

    {
        LinkGuard guard("the start-up check");
        Serial1->setRequestToSend(false);
        fillPortList();
        for (int i = 0; i < m_portRows.size(); ++i)
            if (platform::ieq(m_portRows[i], m_PortName))
                m_Port = i;
        if (m_portRows.isEmpty()) {
            platform::Beep();
            platform::MsgBox("System has no serial ports!  No way to communicate with QM27DT!");
        }
        if (m_Port >= 0 && !platform::ieq(m_portRows[m_Port], "modem")) {
            Serial1->setSerialPort(m_portRows[m_Port]);
            if (!Serial1->Open()) {
                platform::Beep();
                platform::MsgBox("Error opening serial port\n" + Serial1->lastError());
            }
        }
        SerialPortMenu->setCurrentIndex(m_Port);
        Checklocalfiles();
        if (m_Port == -1) {
            TabPanel1->setCurrentIndex(0);
        } else {
            CheckQM27DTVersions();
            CheckNewVersions();
            TabPanel1->setCurrentIndex(std::clamp(Globals::m_TabPanel, 0, 2));
        }
    }

    mStartup = false;
    box.Close();
    show();
    // A Quit given while the start-up box was up (it refuses to close) ends the program now.
    if (platform::quitDeferred())
        QMetaObject::invokeMethod(
            qApp, [] { MenuBar1::quit(); }, Qt::QueuedConnection);
}

bool Window1::Event_Close()
{
    if (mStartup)
        return true;
    const int menuHeight = menuBar()->sizeHint().height();
    EasyPrefs::SetPrefNumber("winLEFT", geometry().left());
    EasyPrefs::SetPrefNumber("winWIDTH", width());
    EasyPrefs::SetPrefNumber("winTOP", geometry().top());
    EasyPrefs::SetPrefNumber("winHEIGHT", height() - menuHeight);
    EasyPrefs::SetPrefBoolean("Verbose", Globals::m_Verbose);
    if (m_Agree)
        EasyPrefs::SetPrefNumber("First", 1);
    EasyPrefs::SetPrefNumber("Tab", Globals::m_TabPanel);
    EasyPrefs::SetPrefString("FolderPath", Globals::m_FolderPath);
    EasyPrefs::SetPrefString("ConfigFolderPath", Globals::m_ConfigFolderPath);
    EasyPrefs::SetPrefNumber("Port", m_Port);
    EasyPrefs::SetPrefString("PortName", m_PortName);
    EasyPrefs::SetPrefBoolean("TraceMode", Globals::m_TraceMode);
    for (int n = 1; n <= 16; ++n)
        EasyPrefs::SetPrefString(macroKey(n, "Button"), mCommandMacroButtonText.value(n - 1));
    for (int n = 1; n <= 16; ++n)
        EasyPrefs::SetPrefString(macroKey(n, "Command"), mCommandMacroCommandText.value(n - 1));
    EasyPrefs::SetPrefString("FirmwareServerHost", FTP::FirmwareServerHost);
    EasyPrefs::SetPrefString("AnonymousFtpPassword", FTP::AnonymousFtpPassword);
    EasyPrefs::SetPrefBoolean("FirmwareServerTls", FTP::FirmwareServerTls);
    if (!EasyPrefs::WritePrefsFile()) {
        // Nothing is lost silently: say so where the user looks.
        platform::MsgBox(EasyPrefs::lastError());
    }
    return true;
}

bool Window1::jobRunning() const { return JobScope::running(); }

bool Window1::startTimedJob(const QString& job, const QString& action, std::initializer_list<QPushButton*> held)
{
    auto scope = std::make_unique<JobScope>(job, action, held);
    if (!scope->started())
        return false;
    m_timedJob = std::move(scope);
    return true;
}

std::unique_ptr<JobScope> Window1::takeTimedJob(const QString& job, const QString& action)
{
    if (m_timedJob)
        return std::move(m_timedJob);
    return std::make_unique<JobScope>(job, action);
}

void Window1::closeEvent(QCloseEvent* event)
{
    // A job runs inside nested event loops with this window on its stack:
    // close when it ends, never under it.
    if (jobRunning()) {
        // A copy job waiting on a server that may never answer ends now.
        FTP::abandon();
        if (!std::exchange(m_closePending, true))
            Globals::SetStatusText("The window will close when the running job ends.", false);
        event->ignore();
        return;
    }
    if (!Event_Close()) {
        event->ignore();
        return;
    }
    SerialPortMenu_Close();
    Serial1->Close();
    device::setMainWindowPorts(nullptr, nullptr, nullptr);
    FTP::setLocalVersionSource(nullptr);
    JobScope::setEndedHook(nullptr);
    platform::setClickNotice(nullptr);
    platform::setKeyDropNotice(nullptr);
    releaseInstance();
    if (Globals::statusView() == this)
        Globals::setStatusView(nullptr);
    QMainWindow::closeEvent(event);
    // A Quit the job held up ends the program with this window, also when
    // another window would not close.
    if (platform::quitDeferred())
        platform::requestQuit();
}
