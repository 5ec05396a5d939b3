// The main window's opening and closing, the firmware folder, and the version
// checks and the send job against the simulated module on a pseudo-terminal.
#include "tests/support/MainWindowFixture.h"

#include "core/MenuBar1.h"
#include "device/ProgressWin.h"
#include "tests/support/DeviceFixtures.h"
#include "tools/qm27dt-sim/Qm27dtSim.h"
#include "ui/dialogs/LicenseAgreement.h"
#include "ui/dialogs/MyMsgBoxWin.h"
#include "ui/dialogs/MyYesWindow.h"

#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// Answers a modal window as soon as it shows; the returned poll can be
// stopped when the window never came.
template <class Win, class Act>
QPointer<QTimer> answerWhenShown(Act act)
{
    // The timer has no parent. It deletes itself once the window has been answered, which turns
    // the returned QPointer null; until then it keeps ticking, so a caller whose window never came
    // has to stop it.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        // The window may not exist yet, or may exist without being shown, so a tick that finds
        // either just waits for the next one 10 ms later.
        if (Win* w = Win::existing(); w && w->isVisible()) {
            // Stopping comes before the answer because act may run an event loop of its own, where
            // another tick would answer the window twice. deleteLater is used since the timer is
            // still inside its own timeout signal here and a plain delete would destroy it, and
            // this lambda, under the running code.
            poll->stop();
            poll->deleteLater();
            act(*w);
        }
    });
    poll->start(10);
    return poll;
}

// A failed ASSERT leaves this helper but not the calling test, which carries on without the file.
// The content is flushed when f goes out of scope, so the file is complete once the call returns.
void touch(const QString& path, const QByteArray& content = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

}  // namespace

TEST_F(MainWindowTest, FirstStartAsksForTheLicenceAndClosingWritesEveryKey)
{
    QFile::remove(prefsPath());
    // The answer has to be armed before open(), because the modal licence window appears during
    // that call and nothing after it would run until the window is answered.
    answerWhenShown<LicenseAgreement>([](LicenseAgreement& a) { a.PushButton1->click(); });
    Window1& w = open();
    EXPECT_FALSE(platform::quitRequested());
    EXPECT_TRUE(w.m_Agree);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.TabPanel1->currentIndex(), 0);  // no saved port
    // The array counts from 0 and the captions from 1, so index 9 carries "Macro 10".
    EXPECT_EQ(w.CommandMacroButton[9]->text(), "Macro 10");
    closeWindow();
    const QStringList lines = QString::fromUtf8(readPrefs()).split('\n');
    // Guards the fixed indexes below: lines[11] needs at least 12 entries.
    ASSERT_GE(lines.size(), 12) << readPrefs().toStdString();
    EXPECT_EQ(lines.mid(0, 11), (QStringList{"winLEFT", lines[1], "winWIDTH", lines[3], "winTOP", lines[5], "winHEIGHT",
                                             lines[7], "Verbose", "false", "First"}));
    EXPECT_EQ(lines[11], "1");
    EXPECT_TRUE(lines.contains("Macro16Command"));
    EXPECT_TRUE(lines.contains("FolderPath"));
}

TEST_F(MainWindowTest, DecliningTheLicenceQuitsAndWritesNothing)
{
    QFile::remove(prefsPath());
    answerWhenShown<LicenseAgreement>([](LicenseAgreement& a) { a.PushButton2->click(); });
    open();
    EXPECT_TRUE(platform::quitRequested());
    // The window is closed even after the refusal, since closing is the step that writes the
    // settings; with the file removed at the start, an empty read shows that nothing was written.
    closeWindow();
    EXPECT_EQ(readPrefs(), "");
}

TEST_F(MainWindowTest, SettingsSurviveACloseAndANewStart)
{
    Window1& w = open();
    w.mCommandMacroButtonText[3] = "Version?";
    // The carriage return belongs to the command and has to survive a file that is split at line
    // feeds.
    w.mCommandMacroCommandText[3] = "V;\r";
    // An empty command still needs its own value line; without it the keys and values after it
    // would slip out of step.
    w.mCommandMacroCommandText[4] = "";
    Globals::m_Verbose = true;
    Globals::m_TraceMode = true;
    closeWindow();
    // These flags are globals and outlive the window. Resetting them between the two starts makes
    // sure that the true values checked below came from the file.
    Globals::m_Verbose = false;
    Globals::m_TraceMode = false;
    Window1& again = open();
    EXPECT_EQ(again.CommandMacroButton[3]->text(), "Version?");
    EXPECT_EQ(again.mCommandMacroCommandText[3], "V;\r");
    EXPECT_EQ(again.mCommandMacroCommandText[4], "");
    EXPECT_TRUE(Globals::m_Verbose);
    EXPECT_TRUE(Globals::m_TraceMode);
    EXPECT_TRUE(Globals::m_FolderPath.endsWith("/Tarnwell/QM27DT Firmware/"));  // the default, made and saved
}

// The key hold lives below the program's settings and traces on a logging
// category of its own; View > Trace and the saved setting turn it on and off.
TEST_F(MainWindowTest, TraceModeTurnsTheKeyHoldsTraceOnAndOff)
{
    // A category object is built by name on every call, so the answer follows the logging rules in
    // force at that moment and does not depend on the object the program itself holds.
    const auto holdTraces = [] { return QLoggingCategory("qm27dt.input.hold").isDebugEnabled(); };
    writePrefs("First\n1\nTraceMode\ntrue\n");
    Window1& w = open();
    EXPECT_TRUE(Globals::m_TraceMode);
    EXPECT_TRUE(holdTraces());
    QAction* trace = MenuBar1::findAction(w.menuBar(), "ViewTrace");
    ASSERT_NE(trace, nullptr);
    trace->trigger();
    EXPECT_FALSE(Globals::m_TraceMode);
    EXPECT_FALSE(holdTraces());
    trace->trigger();
    EXPECT_TRUE(holdTraces());
    // The setting started on, so this third trigger leaves it off again; the flag and the logging
    // rule belong to the whole process and would otherwise carry over into later tests.
    trace->trigger();
}

TEST_F(MainWindowTest, AFrameOffEveryScreenComesBackOntoTheMainScreen)
{
    writePrefs("First\n1\nwinLEFT\n-30000\nwinTOP\n-30000\nwinWIDTH\n700\nwinHEIGHT\n600\n");
    Window1& w = open();
    // The limit is loose on purpose: it rejects the saved -30000 without depending on the size of
    // the test screen or on the window's frame margins.
    EXPECT_GT(w.geometry().left(), -1000);
    EXPECT_GT(w.geometry().top(), -1000);
}

TEST_F(MainWindowTest, SavedFrameValuesNearTheIntegerLimitOpenAWindowOnTheScreen)
{
    // The values sit at or beyond the 32-bit limits: left is the largest int, so adding any
    // positive width to it overflows, top is the smallest int, and the width 99999999999 does not
    // fit an int at all.
    writePrefs("First\n1\nwinLEFT\n2147483647\nwinTOP\n-2147483648\nwinWIDTH\n99999999999\nwinHEIGHT\n2147483647\n");
    Window1& w = open();
    const QRect g = w.geometry();
    EXPECT_GT(g.width(), 0);
    EXPECT_GT(g.height(), 0);
    EXPECT_LT(g.left(), 100000);
    EXPECT_GT(g.top(), -100000);
}

TEST_F(MainWindowTest, NewestLocalFileIsPublished)
{
    struct Case {
        QStringList files;
        QString hmcu;
        QString label;
        QString file;
        bool sendEnabled;
    };
    // In the first case 123 beats 120, and of the two spellings of 123 the upper-case one is
    // published. In the second, a name without digits, version 000 and plain letters all count as
    // no file. In the third, a wrong extension and a wrong prefix are passed over, while "12b" is
    // accepted and shown as "00.12", the letter being dropped from the label.
    const Case cases[] = {
        {{"xmcu120.hex", "XMCU123.HEX", "xmcu123.hex"}, "123", "01.23", "XMCU123.HEX", true},
        {{"xmcu.hex", "xmcu000.hex", "xmcuabc.hex"}, "", "missing", "-", false},
        {{"readme.txt", "xmcu123.bin", "axmcu123.hex", "xmcu12b.hex"}, "12b", "00.12", "xmcu12b.hex", true},
        {{}, "", "missing", "-", false},
    };
    Window1& w = open();
    for (const Case& c : cases) {
        const QString dir = testsupport::freshFolder("fw");
        for (const QString& f : c.files)
            touch(dir + "/" + f);
        Globals::m_FolderPath = dir + "/";
        // Enabled beforehand, so a disabled button afterwards can only be the work of
        // Checklocalfiles(). The cases expecting true show that it leaves the button enabled.
        w.SendQM27DTButton->setEnabled(true);
        w.Checklocalfiles();
        EXPECT_EQ(w.hmcuVersion, c.hmcu) << c.files.join(",").toStdString();
        EXPECT_EQ(w.MCUavailableText->text(), c.label);
        EXPECT_EQ(VersionedFilename::m_mstrPath, c.file);
        EXPECT_EQ(w.SendQM27DTButton->isEnabled(), c.sendEnabled);
    }
}

TEST_F(MainWindowTest, AFolderPathThatIsNoFolderFallsBackToTheDefault)
{
    Window1& w = open();
    const QString file = testsupport::freshFolder("notdir") + "/plain";
    touch(file);
    // Covers both ways a path can be no folder: it names a plain file, or it names nothing.
    for (const QString& bad : {file, QString("/nonexistent/firmware/")}) {
        // Cleared on every pass, so the comparison below demands exactly one message per bad path.
        fx.messages.clear();
        Globals::m_FolderPath = bad;
        w.Checklocalfiles();
        EXPECT_EQ(fx.messages, QStringList{"The firmware folder path is invalid.  It will be set to the default."});
        EXPECT_TRUE(Globals::m_FolderPath.endsWith("/Tarnwell/QM27DT Firmware/"));
        EXPECT_TRUE(QDir(Globals::m_FolderPath).exists());
    }
}

using testsupport::SimulatedModule;

TEST_F(MainWindowTest, VersionCheckAgainstTheModuleInEachState)
{
    struct Case {
        qm27dtsim::State state;
        QString line;
        QString installed;
        bool send;
    };
    const Case cases[] = {
        {qm27dtsim::State::Main, "QM27DT version 01.23. RS-232 speed 9600 bps.", "01.23", true},
        {qm27dtsim::State::Bootloader, "QM27DT waiting for firmware load.", "--", true},
        {qm27dtsim::State::Silent, "QM27DT is not responding.", "--", false},
    };
    for (const Case& c : cases) {
        qm27dtsim::Options o;
        o.start = c.state;
        SimulatedModule module(o);
        ASSERT_TRUE(module.started);
        // The pseudo-terminal's path is known only once the module runs, so the port list and the
        // saved port name are filled in after the start and before the window opens.
        ports = {module.path()};
        writePrefs("First\n1\nPortName\n" + ports[0].toUtf8() + "\n");
        Window1& w = open();
        const QStringList lines = logLines(w);
        EXPECT_TRUE(lines.contains(c.line)) << lines.join(" | ").toStdString();
        EXPECT_EQ(w.MCUinstalledText->text(), c.installed);
        EXPECT_EQ(w.SendQM27DTButton->isEnabled(), c.send);
        if (c.state == qm27dtsim::State::Main)
            EXPECT_TRUE(w.windowTitle().endsWith(" at 9600 bps")) << w.windowTitle().toStdString();
        else
            EXPECT_TRUE(w.windowTitle().startsWith("Tarnwell QM27DT Utility Version "));
        // The window is closed while the module is still alive; the module goes at the end of the
        // pass, and the next pass starts with a new pair.
        closeWindow();
    }
}

TEST_F(MainWindowTest, SendFirmwareLoadsTheNewestFileAndReportsTheNewVersion)
{
    if (!testsupport::haveTool("srec_cat"))
        GTEST_SKIP() << "srec_cat missing";
    testsupport::ShortPausesClock clock;
    // Declared after clock, so it is destroyed first and the replacement ends before the clock
    // object is gone.
    platform::ScopedClock scopedClock(clock);
    qm27dtsim::Options o;
    o.start = qm27dtsim::State::Main;
    o.version = "1.20";
    SimulatedModule module(o);
    ASSERT_TRUE(module.started);
    const QByteArray image = testsupport::withReconciliationWord(testsupport::makeImage(7, "1.25"));
    const QByteArray hex = testsupport::hexBySrecCat(image, 32);
    ASSERT_FALSE(hex.isEmpty());
    const QString folder = testsupport::freshFolder("send");
    // The version appears twice: the file name gives the available "01.25", and the image carries
    // "1.25", which the module reports after the load. The installed text can therefore change
    // from 01.20 to 01.25 only if the load took effect.
    touch(folder + "/xmcu125.hex", hex);
    ports = {module.path()};
    writePrefs("First\n1\nPortName\n" + ports[0].toUtf8() + "\nFolderPath\n" + folder.toUtf8() + "/\n");
    Window1& w = open();
    ASSERT_EQ(w.MCUinstalledText->text(), "01.20");
    ASSERT_EQ(w.MCUavailableText->text(), "01.25");

    w.SendQM27DTButton->click();
    // The click returns while the job is still running. The disabled button marks the job as busy,
    // and the wait below takes its return to enabled as the end of the job.
    EXPECT_FALSE(w.SendQM27DTButton->isEnabled());
    // A second job asked for during the load is refused.
    QTimer::singleShot(600, &w, [&w] { w.TestCommunicationsButton->click(); });
    ASSERT_TRUE(testsupport::waitUntil([&w] { return w.SendQM27DTButton->isEnabled(); }, 120s));
    const QByteArray received = module.image();
    EXPECT_EQ(received, image);
    EXPECT_EQ(w.MCUinstalledText->text(), "01.25");
    const QStringList lines = logLines(w);
    EXPECT_TRUE(lines.contains("Ready"));
    // contains() compares whole log lines, so the search by prefix is what accepts a refusal with
    // more text behind it.
    EXPECT_TRUE(lines.contains(LinkGuard::refusalText("Testing communications").left(40)) ||
                std::any_of(lines.begin(), lines.end(),
                            [](const QString& l) { return l.startsWith("Testing communications is not possible"); }))
        << lines.join(" | ").toStdString();
    EXPECT_EQ(ProgressWin::existing(), nullptr);
}

TEST_F(MainWindowTest, TestCommunicationsInEachStateTellsTheUserInTheSheet)
{
    struct Case {
        qm27dtsim::State state;
        QString sheet;
        QString line;
    };
    // In the Main state the sheet breaks the text after the version, while the log keeps it on one
    // line. A silent module is reported in the sheet alone, so its empty line stands for an empty
    // log.
    const Case cases[] = {
        {qm27dtsim::State::Main, "QM27DT version 01.23. \nRS-232 speed 9600 bps.",
         "QM27DT version 01.23. RS-232 speed 9600 bps."},
        {qm27dtsim::State::Bootloader, "QM27DT waiting for firmware load. RS-232 speed 9600 bps.",
         "QM27DT waiting for firmware load. RS-232 speed 9600 bps."},
        {qm27dtsim::State::Silent, "QM27DT is not responding.", ""},
    };
    for (const Case& c : cases) {
        qm27dtsim::Options o;
        o.start = c.state;
        SimulatedModule module(o);
        ASSERT_TRUE(module.started);
        ports = {module.path()};
        writePrefs("First\n1\n");  // no saved port: nothing is sensed at the opening
        Window1& w = open();
        // A combo box signals a change of row, not a repeated choice, so this counts as the user's
        // pick because no row was selected at the opening.
        w.SerialPortMenu->setCurrentIndex(0);  // the user picks the module's port
        // Drops what the opening logged, so the first line read below comes from the test itself.
        w.StatusField->clear();
        w.TestCommunicationsButton->click();
        // The sheet has to exist as soon as click() returns, and it does not block the caller. The
        // assertion also protects the dereference that follows.
        ASSERT_NE(MyMsgBoxWin::existing(), nullptr);
        EXPECT_EQ(MyMsgBoxWin::existing()->MyMsgBoxText->text(), c.sheet);
        const QStringList lines = logLines(w);
        if (c.line.isEmpty())
            EXPECT_TRUE(lines.isEmpty()) << lines.join(" | ").toStdString();
        else
            EXPECT_EQ(lines.value(0), c.line);
        closeWindow();
    }
}

TEST_F(MainWindowTest, TerminalTalksToTheModule)
{
    qm27dtsim::Options o;
    o.version = "1.23";
    SimulatedModule module(o);
    ASSERT_TRUE(module.started);
    ports = {module.path()};
    // The keys count from 1 and the buttons from 0, so Macro2Command is sent by
    // CommandMacroButton[1] further down.
    writePrefs("First\n1\nPortName\n" + ports[0].toUtf8() + "\nMacro2Command\nV;\n");
    Window1& w = open();  // senses the module, which sets the line to 9600 bit/s
    w.TabPanel1->setCurrentIndex(2);
    w.TesterField->setText("V;");
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    // sendEvent delivers the key at once and does not take ownership, which is why the event can
    // live on the stack.
    QApplication::sendEvent(w.TesterField, &ret);
    // The typed "V;" does not contain "V1.23;", so an echo of the input cannot satisfy the wait;
    // the module's reply has to arrive.
    EXPECT_TRUE(testsupport::waitUntil([&w] { return w.TesterTermField->toPlainText().contains("V1.23;"); }, 5s))
        << w.TesterTermField->toPlainText().toStdString();

    // Without this the reply to the typed command would satisfy the second wait before the macro
    // had sent anything.
    w.TesterTermField->clear();
    w.CommandMacroButton[1]->click();
    EXPECT_TRUE(testsupport::waitUntil([&w] { return w.TesterTermField->toPlainText().contains("V1.23;"); }, 5s))
        << w.TesterTermField->toPlainText().toStdString();
}

TEST_F(MainWindowTest, PortsAtTheOpeningAndTheUsersChoice)
{
    const QString home = QDir::homePath();
    const QString gone0 = home + "/no-such-tty0";
    const QString gone1 = home + "/no-such-tty1";

    // Saved port name, system list, what the opening says (in order), row selected, page shown.
    struct Case {
        const char* what;
        QString saved;
        QStringList system;
        QStringList effects;
        int row;
        int page;
    };
    // The saved tab is 2 in every case, yet page 0 is shown when no saved port is found. A found
    // port keeps page 2 even if it fails to open: gone1 in capitals still selects row 1, and then
    // the beep comes before the alert.
    const Case cases[] = {
        {"no port at all",
         gone1,
         {},
         {"beep", "msgbox:System has no serial ports!  No way to communicate with QM27DT!"},
         -1,
         0},
        {"saved port gone from the list", gone1, {gone0}, {}, -1, 0},
        {"saved port found, letter case ignored, fails to open",
         gone1.toUpper(),
         {gone0, gone1},
         {"beep", "msgbox:Error opening serial port\nNo such file or directory"},
         1,
         2},
        {"a port named modem is not opened", "MODEM", {gone0, "modem"}, {}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ports = c.system;
        writePrefs("First\n1\nTab\n2\nPortName\n" + c.saved.toUtf8() + "\n");
        fx.events.clear();
        Window1& w = open();
        // Keeps the beeps and the port alerts in the order they happened and ignores other
        // recorded events.
        const QStringList effects = fx.events.filter(QRegularExpression("^(beep|msgbox:(System|Error|Unable))"));
        EXPECT_EQ(effects, c.effects);
        EXPECT_EQ(w.SerialPortMenu->count(), c.system.size());
        EXPECT_EQ(w.SerialPortMenu->currentIndex(), c.row);
        EXPECT_EQ(w.TabPanel1->currentIndex(), c.page);
        // A found port is sensed even when it could not be opened.
        EXPECT_EQ(logLines(w).contains("QM27DT is not responding."), c.row >= 0)
            << logLines(w).join(" | ").toStdString();
        closeWindow();
    }

    // The user's choice: a port that cannot be opened is named in the alert, without a beep,
    // and stays chosen; Refresh Port List leaves no row selected and keeps the choice.
    ports = {gone0, gone1};
    writePrefs("First\n1\n");
    Window1& w = open();
    fx.events.clear();
    w.SerialPortMenu->setCurrentIndex(1);
    // The whole event list is compared, so a beep before or after the alert would fail here.
    EXPECT_EQ(fx.events, QStringList{"msgbox:Unable to open serial port " + gone1 + "\nNo such file or directory"});
    EXPECT_EQ(w.m_PortName, gone1);
    EXPECT_EQ(w.m_Port, 1);
    w.RefreshPortButton->click();
    EXPECT_EQ(w.SerialPortMenu->count(), 2);
    EXPECT_EQ(w.SerialPortMenu->currentIndex(), -1);
    EXPECT_EQ(w.m_PortName, gone1);
    // Still the one alert from the choice above: refreshing neither reopens the port nor reports
    // it again.
    EXPECT_EQ(fx.events.size(), 1);
    closeWindow();
    // The chosen name is what gets saved, although the list has no row selected at the time of
    // closing.
    EXPECT_TRUE(QString::fromUtf8(readPrefs()).contains("PortName\n" + gone1 + "\n"));
}
