#pragma once

// The main window: three pages (Port, Firmware, Command Tester), the activity
// log, the command tester, and the non-visual controls the program's work
// runs on: the one serial link Serial1, the job timers and the shell.

#include "core/Globals.h"

#include <QMainWindow>
#include <QStringList>
#include <array>
#include <chrono>
#include <memory>

class JobScope;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProcess;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QTimer;
class QKeyEvent;

namespace platform {
class SerialLink;
}

class Window1 : public QMainWindow, public StatusView {
    Q_OBJECT
public:
    // The one open instance; the first call makes it and runs its whole
    // opening before returning.
    static Window1& instance();
    // The instance if one is open, else nullptr (never creates).
    static Window1* existing();
    // Lets the help engine find this window's corner; the first use makes the
    // window. Installed before the engine is made.
    static void wireHelpEngine();

    ~Window1() override;

    // Design size of the content area below the menu bar.
    static constexpr int kDesignWidth = 600;
    static constexpr int kDesignHeight = 570;

    // Position of the window in screen coordinates (content area).
    int Top() const;
    int Left() const;

    // --- controls on the window itself ---
    QLabel* DisplayStatus = nullptr;
    QTabWidget* TabPanel1 = nullptr;
    // --- page "Port" ---
    QLabel* StaticText18 = nullptr;
    QComboBox* SerialPortMenu = nullptr;
    QCheckBox* PortCheck = nullptr;
    QLineEdit* PortField = nullptr;
    QPushButton* RefreshPortButton = nullptr;
    QPushButton* TestCommunicationsButton = nullptr;
    QLabel* Label1 = nullptr;
    // --- page "Firmware" ---
    QLabel* StaticText1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QPushButton* DefaultButton = nullptr;
    QPushButton* BrowseButton = nullptr;
    QLineEdit* FolderPath = nullptr;
    QLabel* StaticText21 = nullptr;
    QLabel* StaticText22 = nullptr;
    QLabel* Firmwareversionstext = nullptr;
    QGroupBox* CheckNewFilesGroup = nullptr;
    QPushButton* GetRevButton = nullptr;
    QPushButton* CopyNewFilesButton = nullptr;
    QGroupBox* DownloadGroup = nullptr;
    QLabel* MCUinstalledText = nullptr;
    QLabel* StaticText6 = nullptr;
    QLabel* MCUavailableText = nullptr;
    QPushButton* SendQM27DTButton = nullptr;
    QLabel* StaticText5 = nullptr;
    QLabel* StaticText23 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QTextEdit* StatusField = nullptr;
    // --- page "Command Tester" ---
    QLabel* StaticText19 = nullptr;
    QTextEdit* TesterTermField = nullptr;
    QLineEdit* TesterField = nullptr;
    QPushButton* EditMacrosButton = nullptr;
    QPushButton* ClearTextButton = nullptr;
    std::array<QPushButton*, 16> CommandMacroButton{};
    // --- non-visual controls ---
    QTimer* QM27DTVersionsTimer = nullptr;
    QProcess* MyShell = nullptr;
    QTimer* FTPTimer = nullptr;
    QTimer* SendAllTimer = nullptr;
    QTimer* killTimer = nullptr;
    QTimer* licenseTimer = nullptr;
    platform::SerialLink* Serial1 = nullptr;

    // --- fields ---
    QString hmcuVersion;
    int m_Port = 0;
    bool m_Agree = false;
    bool mStartup = true;
    QStringList mCommandMacroButtonText;
    QStringList mCommandMacroCommandText;
    bool m_MyYesWindowResponse = false;
    QString m_PortName;
    bool bGettingDIR = false;
    bool bConnected = false;
    QString strFileName;

    // The page (0 Port, 1 Firmware, 2 Command Tester) a control lies on, -1 for the window.
    int pageOf(const QWidget* control) const;

    // --- status lines (StatusView) ---
    void UpdateTimeStamp() override;
    void SetStatus() override;

    // --- control handlers ---
    void DisplayStatus_Open() {}
    void TabPanel1_Change();
    void SerialPortMenu_Open();
    void SerialPortMenu_Change();
    void SerialPortMenu_Close();
    // The user chose a row, also the one already selected.
    void SerialPortMenu_Activated(int row);
    void PortCheck_Action();
    void PortCheck_Open();
    void PortField_Open();
    void PortField_TextChange();
    void PortField_LostFocus();
    void DefaultButton_Action();
    void BrowseButton_Action();
    bool FolderPath_KeyDown(QKeyEvent* key);
    void GetRevButton_Action();
    void CopyNewFilesButton_Action();
    void SendQM27DTButton_Action();
    bool StatusField_MouseDown(const QPoint& at, bool contextual);
    void StatusField_Open();
    bool StatusField_KeyDown(QKeyEvent* key);
    void StaticText19_Open() {}
    bool TesterTermField_MouseDown(const QPoint& at, bool contextual);
    bool TesterTermField_KeyDown(QKeyEvent* key);
    bool TesterField_KeyDown(QKeyEvent* key);
    void TesterField_Open() {}
    void RefreshPortButton_Action();
    void TestCommunicationsButton_Action();
    void EditMacrosButton_Action();
    void ClearTextButton_Action();
    void CommandMacroButton_Action(int index);
    void QM27DTVersionsTimer_Action();
    void MyShell_Completed();
    void MyShell_DataAvailable();
    void FTPTimer_Action();
    void SendAllTimer_Action();
    void killTimer_Action();
    void licenseTimer_Action();
    void Serial1_DataAvailable();
    // A job let the link go: what it left on the line, and replies to its
    // probes that come after it gave up on them, are not the terminal's.
    void linkReturned();
    // The module answers within milliseconds; one slow enough to miss a job's
    // waits (the line-speed probe waits half a second) answers within this.
    static constexpr std::chrono::seconds kLateJobReplies{2};

    // --- window events ---
    void AddMenuHandlers();
    void Event_Open();
    // Answers whether the window may close (false while a job runs).
    bool Event_Close();

    // --- menu handlers ---
    bool _HelpAboutQM27DTUtil_Action();
    bool _HelpReleaseNotes_Action();
    bool _HelpQM27DTUtilHelp_Action();
    bool _ViewVerboseLogging_Action();
    bool _FileExit_Action();
    bool _EditCommandMacros_Action();
    bool _ViewTrace_Action();
    static void followTraceMode();
    bool _BrowserHelp_Action();

    // --- methods ---
    void Checklocalfiles();
    bool CheckQM27DTVersions();
    bool HasRequiredFiles();
    QString GetNewestVersion(const QString& prefix, const QStringList& names, int& count);
    void ProcessCommandMacro(int index);
    void GetOSVersion();
    void DoDownload();
    bool cURLGetNewVersion(const QStringList& names, const QString& prefix, const QString& extension);
    bool ShowReleaseNotes();
    void MyMsgBox(const QString& text);
    void CheckFolderPath();
    void DoMacDownload();
    void UIElementsEnable(bool enable);
    void CheckNewVersions();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // A close asked for while a job runs happens when it ends.
    bool jobRunning() const;

    // Keeps a saved frame (the content area) reachable: its size bounded to the
    // screen's available area and the form's minimum; one lying off every
    // screen is moved onto the main screen.
    static QRect onScreen(const QRect& frame, int menuHeight = 0);

private:
    Window1();
    void wireDevicePorts();
    // Lets the secondary windows give their answers back and find this window.
    void wireDialogHooks();
    static void releaseInstance();
    void fillPortList();
    QString portNameAt(int index) const;
    void openChosenPort();
    // Set by a change of the row, so that the choice that caused it is not handled twice.
    bool m_portChoiceHandled = false;
    void setTitleForSensing(bool ok);
    // The status line that names the module's state after a sensing.
    void writeModuleStateLine();
    // Installed label, title and Send button after a sensing.
    void showSensingResult(bool ok);
    QString defaultFolderPath() const;

    // A job asked for by a button, from the click until its timer's action ends it.
    std::unique_ptr<JobScope> m_timedJob;
    // A button's click starts its job (refused: false, and nothing changed);
    // the timer's action takes the job over and ends it.
    bool startTimedJob(const QString& job, const QString& action, std::initializer_list<QPushButton*> held);
    std::unique_ptr<JobScope> takeTimedJob(const QString& job, const QString& action);
    bool m_closePending = false;
    // The download road's output handler: one reading at a time.
    void readShellOutput();
    bool m_readingShell = false;
    bool m_shellMoreOutput = false;
    // Writes a command of the terminal; a write that fails says so in it.
    void writeToModule(const QByteArray& bytes);
    // Until then (or the user's next command) bytes from the module answer a job that has ended.
    std::chrono::steady_clock::time_point m_jobRepliesUntil{};
    // Set by a job that ended in a failure; read (and cleared) when a job ends.
    bool m_jobFailed = false;
    // The open port went away; Send waits for the user to choose a port again.
    bool m_portLost = false;
    // The one writer of Globals::m_FolderPath after the opening: the path made
    // absolute with its trailing "/", and shown in FolderPath.
    void setFirmwareFolder(const QString& path);
    QStringList m_portRows;  // the device path each row of SerialPortMenu was filled with
    void CreateControls();
    void showPage(int page);

    QWidget* m_content = nullptr;
    // Controls of each page; they sit on the content area in window
    // coordinates and are shown only while their page is selected.
    std::array<QList<QWidget*>, 3> m_pages;
};
