// One job at a time against the simulated module: what the user can press
// while a firmware load runs, how a failed load ends, choosing the port again
// after it went away, and where the tester says why a command did not go out.
#include "tests/support/MainWindowFixture.h"

#include "core/FirmwareNames.h"
#include "core/MenuBar1.h"
#include "device/ProgressWin.h"
#include "help/engine/TomewiseEngine.h"
#include "help/viewer/TomewiseViewer.h"
#include "platform/InputHold.h"
#include "platform/TextAreaEditing.h"
#include "tests/support/DeviceFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/XKeys.h"
#include "tests/support/XServer.h"
#include "tools/qm27dt-sim/Qm27dtSim.h"
#include "ui/dialogs/AboutWindow.h"
#include "ui/dialogs/MessageWindow.h"
#include "ui/dialogs/MyMsgBoxWin.h"
#include "ui/main/JobScope.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Input as the window system delivers it (the entries QtTest uses, exported by QtGui).
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text = QString(), bool autorep = false, ushort count = 1);
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* w, const QPointF& local, const QPointF& global, Qt::MouseButtons state,
                                      Qt::MouseButton button, QEvent::Type type, Qt::KeyboardModifiers mods,
                                      int timestamp);

using namespace std::chrono_literals;
using testsupport::waitUntil;

namespace {

const QString kClicksNotTaken = "Clicks are not taken while the firmware load runs.";

using testsupport::SimulatedModule;

// Calls tick every few milliseconds of real time, also inside the nested
// waits of a running job, until the object goes.
class Ticker {
public:
    explicit Ticker(std::function<void()> tick)
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(tick));
        m_timer.start(5);
    }

private:
    QTimer m_timer;
};

// A firmware folder holding xmcu<digits>.hex made by srec_cat for version.
QString folderWithFirmware(const QByteArray& image, const QString& digits)
{
    const QByteArray hex = testsupport::hexBySrecCat(image, 32);
    if (hex.isEmpty())
        return {};
    const QString folder = testsupport::freshFolder("jobs");
    QFile f(folder + "/xmcu" + digits + ".hex");
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(hex);
    return folder + "/";
}

// The start of a load test: short pauses, a module at 1.20 and a folder
// holding the 1.25 firmware made from seed (empty when srec_cat failed).
struct LoadBench {
    explicit LoadBench(unsigned seed, std::string versionAfterLoad = {})
        : module(moduleAt120(std::move(versionAfterLoad))),
          image(testsupport::withReconciliationWord(testsupport::makeImage(seed, "1.25"))),
          folder(folderWithFirmware(image, "125"))
    {
    }
    static qm27dtsim::Options moduleAt120(std::string versionAfterLoad)
    {
        qm27dtsim::Options o;
        o.version = "1.20";
        o.versionAfterLoad = std::move(versionAfterLoad);
        return o;
    }
    testsupport::ShortPausesClock clock;
    platform::ScopedClock scopedClock{clock};
    SimulatedModule module;
    const QByteArray image;
    const QString folder;
};

// A click as the window system delivers it, at a point of target; a control
// of a page not shown is clicked where it would be.
void clickAt(QWidget* target, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    static int timestamp = 0;
    QWidget* top = target->window();
    const QPointF local = target->mapTo(top, at);
    const QPointF global = top->mapToGlobal(local);
    qt_handleMouseEvent(top->windowHandle(), local, global, button, button, QEvent::MouseButtonPress, Qt::NoModifier,
                        timestamp += 1000);
    qt_handleMouseEvent(top->windowHandle(), local, global, Qt::NoButton, button, QEvent::MouseButtonRelease,
                        Qt::NoModifier, timestamp += 1000);
}

void keyIn(QWidget* window, int key, Qt::KeyboardModifiers mods, const QString& text = {})
{
    qt_handleKeyEvent(window->windowHandle(), QEvent::KeyPress, key, mods, text);
    qt_handleKeyEvent(window->windowHandle(), QEvent::KeyRelease, key, mods, text);
}

bool anyDialogShowing()
{
    if (QApplication::activeModalWidget())
        return true;
    if (MessageWindow* notice = MessageWindow::existing(); notice && notice->isVisible())
        return true;
    if (MyMsgBoxWin* sheet = MyMsgBoxWin::existing(); sheet && sheet->isVisible())
        return true;
    return false;
}

}  // namespace

class JobsTest : public MainWindowTest {
protected:
    Window1& openOn(const QString& port, const QString& folder, const QByteArray& more = {})
    {
        writePrefs("First\n1\nVerbose\ntrue\nPortName\n" + port.toUtf8() + "\nFolderPath\n" + folder.toUtf8() + "\n" +
                   more);
        return open();
    }
    // Sends the firmware to a module set up by o; unplugs it during the load when asked.
    struct LoadEnd failingLoad(const qm27dtsim::Options& o, bool unplugDuringLoad);
};

TEST_F(JobsTest, EverythingPressedDuringALoadIsRefusedAndTheLoadGoesOn)
{
    if (!testsupport::haveTool("srec_cat"))
        GTEST_SKIP() << "srec_cat missing";
    LoadBench load(11);
    ASSERT_TRUE(load.module.started);
    ASSERT_FALSE(load.folder.isEmpty());
    // Typed during the load: a folder whose file the module would not report after this load.
    const QString other = folderWithFirmware(testsupport::makeImage(13, "1.43"), "143");
    ASSERT_FALSE(other.isEmpty());
    // A second row to change to; a newer local file makes a version check show its notice.
    ports = {load.module.path(), QDir::homePath() + "/no-such-tty"};
    Window1& w = openOn(load.module.path(), load.folder);
    ASSERT_EQ(w.MCUinstalledText->text(), "01.20");
    ASSERT_TRUE(w.SendQM27DTButton->isEnabled());

    QStringList refusals;
    for (const char* action :
         {"Checking versions", "Copying new files", "Testing communications", "Choosing the default folder",
          "Choosing the firmware folder", "Changing the serial port", "Refreshing the port list"})
        refusals << QString(action) + " is not possible now: the firmware load is running.";
    const QString folderRefusal = "Changing the firmware folder is not possible now: the firmware load is running.";
    bool pressed = false;
    bool sendEnabledInLoad = false;
    bool dialogInLoad = false;
    bool buttonsChanged = false;
    // Only a dialog the load brings up counts, not one an earlier test left open.
    if (MyMsgBoxWin* sheet = MyMsgBoxWin::existing())
        sheet->hide();
    if (MessageWindow* notice = MessageWindow::existing())
        notice->hide();
    w.SendQM27DTButton->click();
    Ticker ticker([&] {
        if (!JobScope::running())
            return;
        sendEnabledInLoad = sendEnabledInLoad || w.SendQM27DTButton->isEnabled();
        if (anyDialogShowing()) {
            dialogInLoad = true;
            // A dialog that should not be there must not hold the test up.
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << modal->metaObject()->className();
                modal->close();
            }
        }
        if (pressed || load.module.sim.counters().blocksAccepted < 20)
            return;
        pressed = true;
        w.GetRevButton->click();
        w.CopyNewFilesButton->click();
        w.TestCommunicationsButton->click();
        w.DefaultButton->click();
        w.BrowseButton->click();
        w.SerialPortMenu->setCurrentIndex(1);
        w.RefreshPortButton->click();
        // A folder typed and confirmed with Return, then with Tab.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Tab}) {
            w.FolderPath->setText(other);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(w.FolderPath, &press);
        }
        buttonsChanged = !w.GetRevButton->isEnabled() || !w.CopyNewFilesButton->isEnabled();
    });
    ASSERT_TRUE(waitUntil([&] { return !JobScope::running() && w.SendQM27DTButton->isEnabled(); }, 120s));
    ASSERT_TRUE(pressed);

    EXPECT_FALSE(sendEnabledInLoad) << logLines(w).join("\n").toStdString();
    EXPECT_FALSE(dialogInLoad);
    EXPECT_FALSE(buttonsChanged);
    EXPECT_TRUE(fx.messages.isEmpty()) << fx.messages.join(" | ").toStdString();
    const QByteArray received = load.module.image();
    EXPECT_EQ(received, load.image);
    EXPECT_EQ(load.module.sim.counters().downloadRequests, 1);
    EXPECT_EQ(load.module.sim.counters().refusals, 0);
    EXPECT_EQ(w.MCUinstalledText->text(), "01.25");
    const QStringList lines = logLines(w);
    for (const QString& refusal : refusals)
        EXPECT_EQ(lines.count(refusal), 1) << refusal.toStdString() << "\n" << lines.join("\n").toStdString();
    EXPECT_EQ(lines.count(folderRefusal), 2) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.contains("Firmware load is complete"));
    EXPECT_FALSE(lines.contains("Firmware load failed"));
    // The refused port change and refresh left the load's port chosen and named in the title,
    // and Default and the typed folder left the folder.
    EXPECT_EQ(w.SerialPortMenu->currentIndex(), 0);
    EXPECT_EQ(w.SerialPortMenu->count(), 2);
    EXPECT_TRUE(w.windowTitle().contains(" on " + load.module.path().toUpper() + " at 9600 bps"))
        << w.windowTitle().toStdString();
    EXPECT_EQ(w.MCUavailableText->text(), "01.25");
    EXPECT_EQ(w.m_PortName, load.module.path());
    EXPECT_EQ(Globals::m_FolderPath, load.folder);
    // Nothing refused was left waiting to run after the load.
    EXPECT_FALSE(w.QM27DTVersionsTimer->isActive());
    EXPECT_FALSE(w.FTPTimer->isActive());
}

// What a load that fails leaves in the activity log, and the loader's boxes after it.
struct LoadEnd {
    QStringList lines;
    QStringList boxes;
    bool sendEnabled = false;
    std::chrono::milliseconds took{};
};

LoadEnd JobsTest::failingLoad(const qm27dtsim::Options& o, bool unplugDuringLoad)
{
    const QByteArray image = testsupport::withReconciliationWord(testsupport::makeImage(12, "1.25"));
    const QString folder = folderWithFirmware(image, "125");
    EXPECT_FALSE(folder.isEmpty());
    auto module = std::make_unique<SimulatedModule>(o);
    EXPECT_TRUE(module->started);
    ports = {module->path()};
    Window1& w = openOn(module->path(), folder);
    // A module that never answered leaves Send disabled; a copy job would have enabled it.
    w.SendQM27DTButton->setEnabled(true);
    w.StatusField->clear();
    fx.messages.clear();

    w.SendQM27DTButton->click();
    std::chrono::steady_clock::time_point unplugged{};
    Ticker unplug([&] {
        if (unplugDuringLoad && module && module->sim.counters().blocksAccepted >= 20) {
            module.reset();
            unplugged = std::chrono::steady_clock::now();
        }
    });
    EXPECT_TRUE(waitUntil([&] { return !JobScope::running(); }, 120s));
    LoadEnd end{logLines(w), fx.messages, w.SendQM27DTButton->isEnabled(), {}};
    if (unplugDuringLoad)
        end.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - unplugged);
    closeWindow();
    return end;
}

void expectFailureEnd(const LoadEnd& end, const QString& cause)
{
    const QString all = end.lines.join("\n") + "\n" + end.boxes.join("\n");
    EXPECT_TRUE(all.contains(cause)) << all.toStdString();
    EXPECT_TRUE(end.lines.contains("Firmware load failed")) << all.toStdString();
    EXPECT_FALSE(end.lines.contains("Firmware load is complete"));
    EXPECT_EQ(end.lines.value(end.lines.size() - 1), "Ready");
    EXPECT_TRUE(end.sendEnabled);
}

TEST_F(JobsTest, ALoadTheModuleDidNotTakeEndsWithTheFailureLine)
{
    if (!testsupport::haveTool("srec_cat"))
        GTEST_SKIP() << "srec_cat missing";
    struct Case {
        const char* what;
        qm27dtsim::State start;
        std::string versionAfterLoad;
        QString cause;  // the loader's own report (a box or a line)
    };
    const Case cases[] = {
        {"download request never answered", qm27dtsim::State::Silent, "",
         "QM27DT did not respond to firmware load request"},
        {"module reports another version", qm27dtsim::State::Main, "1.99", "Firmware verification failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A silent module is waited for in virtual time (its second wait is 20 s); a talking one in real time.
        platform::VirtualClock virtualClock;
        testsupport::ShortPausesClock shortClock;
        platform::ScopedClock scopedClock(c.start == qm27dtsim::State::Silent
                                              ? static_cast<platform::Clock&>(virtualClock)
                                              : static_cast<platform::Clock&>(shortClock));
        qm27dtsim::Options o;
        o.start = c.start;
        o.versionAfterLoad = c.versionAfterLoad;
        expectFailureEnd(failingLoad(o, false), c.cause);
    }
}

// A vanished port ends the load at once, and Send waits for a port to be chosen again.
TEST_F(JobsTest, ALoadWhosePortVanishesEndsAtOnceWithTheFailureLine)
{
    if (!testsupport::haveTool("srec_cat"))
        GTEST_SKIP() << "srec_cat missing";
    testsupport::ShortPausesClock clock;
    platform::ScopedClock scopedClock(clock);
    LoadEnd end = failingLoad(qm27dtsim::Options{}, true);
    const QString all = end.lines.join("\n");
    EXPECT_TRUE(all.contains(" is no longer available. Check the cable, then choose the port again."))
        << all.toStdString();
    EXPECT_TRUE(end.lines.contains("Firmware load failed")) << all.toStdString();
    EXPECT_FALSE(all.contains("Firmware Block write failed")) << all.toStdString();
    EXPECT_LT(end.took, std::chrono::milliseconds(5000));
    EXPECT_TRUE(end.boxes.isEmpty()) << end.boxes.join(" | ").toStdString();
    EXPECT_FALSE(end.sendEnabled);
}

TEST_F(JobsTest, SendWithoutAnOpenPortSaysSoAndChangesNothing)
{
    const QString folder = folderWithFirmware(testsupport::makeImage(14, "1.25"), "125");
    ASSERT_FALSE(folder.isEmpty());
    ports = {};
    Window1& w = openOn(QDir::homePath() + "/no-such-tty", folder);
    ASSERT_FALSE(w.Serial1->isOpen());
    // A copy job enables Send whatever the port.
    w.SendQM27DTButton->setEnabled(true);
    w.StatusField->clear();
    fx.messages.clear();
    w.SendQM27DTButton->click();
    EXPECT_EQ(logLines(w), QStringList{"No serial port is open. Choose the module's port on the Port page."});
    EXPECT_FALSE(JobScope::running());
    EXPECT_FALSE(w.SendAllTimer->isActive());
    EXPECT_TRUE(w.SendQM27DTButton->isEnabled());
    EXPECT_EQ(ProgressWin::existing(), nullptr);
    EXPECT_TRUE(fx.messages.isEmpty());
}

// A close asked while a load sends its blocks, where user input is held, is
// answered at once, and the window closes when the load ends unless it failed;
// a click on another window meanwhile is not taken, and the log says so once.
TEST_F(JobsTest, ACloseDuringALoadWaitsForItAndKeepsAFailureInView)
{
    if (!testsupport::haveTool("srec_cat"))
        GTEST_SKIP() << "srec_cat missing";
    const QString waitLine = "The window will close when the running job ends.";
    enum class Ask { CloseButton, Shortcut, MenuItem };
    const struct {
        bool good;
        Ask ask;
        const char* how;
    } cases[] = {{true, Ask::CloseButton, "the close button"},
                 {false, Ask::CloseButton, "the close button"},
                 {true, Ask::Shortcut, "Ctrl+Q"},
                 {false, Ask::Shortcut, "Ctrl+Q"},
                 {true, Ask::MenuItem, "File > Quit by mouse"}};
    for (const auto& [good, ask, how] : cases) {
        SCOPED_TRACE(std::string(good ? "good load, " : "failing load, ") + how);
        LoadBench load(15, good ? "" : "1.99");
        ASSERT_TRUE(load.module.started);
        ports = {load.module.path()};
        Window1& w = openOn(load.module.path(), load.folder);
        ASSERT_TRUE(w.SendQM27DTButton->isEnabled());
        QPointer<Window1> window = &w;
        auto* fileMenu = w.menuBar()->findChild<QMenu*>("FileMenu");
        ASSERT_NE(fileMenu, nullptr);

        // A window of the test's own, clicked during the block phase once the menu closed.
        QPushButton other("Other");
        other.setGeometry(700, 100, 120, 40);
        other.show();
        int blocksAtClick = -1;
        QObject::connect(&other, &QPushButton::clicked, &other,
                         [&] { blocksAtClick = load.module.sim.counters().blocksAccepted; });

        enum class Step { Activate, Press, Done } step = Step::Activate;
        bool lineAtOnce = false;
        bool inBlockPhase = false;
        QStringList lastLines;
        w.SendQM27DTButton->click();
        Ticker user([&] {
            if (window)
                lastLines = logLines(*window);
            if (!window || step == Step::Done || load.module.sim.counters().blocksAccepted < 10)
                return;
            if (step == Step::Activate) {
                // Quit belongs to the main window: the user brings it to the front first.
                window->activateWindow();
                if (QApplication::activeWindow() != window)
                    return;
                if (ask == Ask::MenuItem && !fileMenu->isVisible()) {
                    window->menuBar()->setActiveAction(fileMenu->menuAction());
                    return;
                }
                step = Step::Press;
                return;
            }
            if (!platform::inputHeld())
                return;
            step = Step::Done;
            if (ask == Ask::CloseButton) {
                // Goes through the window system as the close button does (a spontaneous close).
                window->close();
            } else if (ask == Ask::Shortcut) {
                qt_handleKeyEvent(window->windowHandle(), QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
                qt_handleKeyEvent(window->windowHandle(), QEvent::KeyRelease, Qt::Key_Q, Qt::ControlModifier);
            } else {
                // The menu was opened before the phase began; its Quit item is clicked now.
                const QPointF item =
                    fileMenu->actionGeometry(MenuBar1::findAction(window->menuBar(), "FileQuit")).center();
                const QPointF itemGlobal = fileMenu->mapToGlobal(item);
                qt_handleMouseEvent(fileMenu->windowHandle(), item, itemGlobal, Qt::LeftButton, Qt::LeftButton,
                                    QEvent::MouseButtonPress, Qt::NoModifier, 0);
                qt_handleMouseEvent(fileMenu->windowHandle(), item, itemGlobal, Qt::NoButton, Qt::LeftButton,
                                    QEvent::MouseButtonRelease, Qt::NoModifier, 0);
            }
            const QPointF centre(other.width() / 2.0, other.height() / 2.0);
            const QPointF global = other.mapToGlobal(centre);
            qt_handleMouseEvent(other.windowHandle(), centre, global, Qt::LeftButton, Qt::LeftButton,
                                QEvent::MouseButtonPress, Qt::NoModifier, 0);
            qt_handleMouseEvent(other.windowHandle(), centre, global, Qt::NoButton, Qt::LeftButton,
                                QEvent::MouseButtonRelease, Qt::NoModifier, 0);
            lineAtOnce = logLines(*window).contains(waitLine);
            const QProgressBar* bar = ProgressWin::instance().ProgressBar1;
            inBlockPhase = JobScope::running() && bar->value() < bar->maximum();
        });
        ASSERT_TRUE(waitUntil([&] { return !JobScope::running(); }, 120s));
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(step, Step::Done);
        EXPECT_TRUE(lineAtOnce);
        EXPECT_TRUE(inBlockPhase);
        EXPECT_EQ(load.module.image(), load.image);
        EXPECT_EQ(blocksAtClick, -1);
        EXPECT_EQ(lastLines.count(kClicksNotTaken), 1) << lastLines.join("\n").toStdString();
        if (good) {
            EXPECT_EQ(Window1::existing(), nullptr);
        } else {
            ASSERT_NE(Window1::existing(), nullptr);
            EXPECT_TRUE(w.isVisible());
            const QStringList lines = logLines(w);
            EXPECT_EQ(lines.count(waitLine), 1) << lines.join("\n").toStdString();
            EXPECT_LT(lines.indexOf(waitLine), lines.indexOf("Firmware load failed")) << lines.join("\n").toStdString();
            EXPECT_TRUE(lines.contains("Firmware verification failed"));
            EXPECT_TRUE(lines.contains("The window stays open: the job failed."));
            closeWindow();
        }
        EXPECT_EQ(Window1::existing(), nullptr);
    }
}

// What the user gives in the block phase, as the window system delivers it.
// Keys run once the load has ended, where they would have gone then: Alt+H
// opens the Help menu and the R after it chooses its Release Notes.
// Clicks are not taken: no button answers, the page does not turn, no menu
// opens, nothing of them runs later; the log says so once.
TEST_F(JobsTest, InBlockPhaseKeysRunAfterItAndClicksAreNotTaken)
{
    if (!testsupport::haveTool("srec_cat"))
        GTEST_SKIP() << "srec_cat missing";
    LoadBench load(16);
    ASSERT_TRUE(load.module.started);
    ASSERT_FALSE(load.folder.isEmpty());
    QFile notes(load.folder + FirmwareNames::kReleaseNotes);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("{\\rtf1 notes}");
    notes.close();
    ports = {load.module.path()};
    Window1& w = openOn(load.module.path(), load.folder);
    ASSERT_TRUE(w.SendQM27DTButton->isEnabled());
    int menus = 0;
    TextAreaEditing::setMenuHook([&](QMenu&) -> QAction* {
        ++menus;
        return nullptr;
    });
    w.StatusField->clear();
    fx.opened.clear();
    fx.messages.clear();
    const int page = w.TabPanel1->currentIndex();
    const QString terminal = w.TesterTermField->toPlainText();

    bool given = false;
    qsizetype openedInPhase = -1;
    bool openedInJob = false;
    w.SendQM27DTButton->click();
    Ticker user([&] {
        // A dialog the keys open would stop the load inside its own event passes.
        openedInJob = openedInJob || (JobScope::running() && !fx.opened.isEmpty());
        if (given || !JobScope::running() || load.module.sim.counters().blocksAccepted < 10 || !platform::inputHeld())
            return;
        w.activateWindow();
        if (QApplication::activeWindow() != &w)
            return;
        given = true;
        clickAt(w.StatusField->viewport(), {40, 40}, Qt::RightButton);
        clickAt(w.DefaultButton, w.DefaultButton->rect().center());
        clickAt(w.BrowseButton, w.BrowseButton->rect().center());
        QTabBar* tabs = w.TabPanel1->tabBar();
        clickAt(tabs, tabs->tabRect(2).center());
        clickAt(w.CommandMacroButton[0], w.CommandMacroButton[0]->rect().center());
        qt_handleKeyEvent(w.windowHandle(), QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        keyIn(&w, Qt::Key_H, Qt::AltModifier, "h");
        qt_handleKeyEvent(w.windowHandle(), QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
        keyIn(&w, Qt::Key_R, Qt::NoModifier, "r");
        openedInPhase = fx.opened.size();
    });
    ASSERT_TRUE(waitUntil([&] { return !JobScope::running(); }, 120s));
    ASSERT_TRUE(waitUntil([&] { return !fx.opened.isEmpty(); }, 5s)) << fx.messages.join(" | ").toStdString();
    TextAreaEditing::setMenuHook(nullptr);
    ASSERT_TRUE(given);

    const QStringList lines = logLines(w);
    EXPECT_EQ(lines.count(kClicksNotTaken), 1) << lines.join("\n").toStdString();
    for (const char* action : {"Choosing the default folder", "Choosing the firmware folder"})
        EXPECT_FALSE(lines.contains(QString(action) + " is not possible now: the firmware load is running.")) << action;
    EXPECT_EQ(menus, 0);
    EXPECT_EQ(w.TabPanel1->currentIndex(), page);
    EXPECT_EQ(w.TesterTermField->toPlainText(), terminal);
    EXPECT_EQ(openedInPhase, 0);
    EXPECT_FALSE(openedInJob);
    ASSERT_EQ(fx.opened.size(), 1);
    EXPECT_TRUE(fx.opened.front().toLocalFile().endsWith(FirmwareNames::kReleaseNotes));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(load.module.image(), load.image);
    EXPECT_TRUE(lines.contains("Firmware load is complete"));
}

// The progress window's menu bar is hidden, yet Ctrl+Q given there is heard:
// during a load (the main window says it will close when the load ends, and
// does) and after it (the program quits).
TEST_F(JobsTest, CtrlQInTheProgressWindowIsHeardDuringAndAfterALoad)
{
    if (!testsupport::haveTool("srec_cat"))
        GTEST_SKIP() << "srec_cat missing";
    const QString waitLine = "The window will close when the running job ends.";
    for (bool duringLoad : {true, false}) {
        SCOPED_TRACE(duringLoad ? "during the load" : "after the load");
        LoadBench load(17);
        ASSERT_TRUE(load.module.started);
        ports = {load.module.path()};
        Window1& w = openOn(load.module.path(), load.folder);
        // In trace mode the progress window stays open after the load.
        Globals::m_TraceMode = !duringLoad;
        ASSERT_TRUE(w.SendQM27DTButton->isEnabled());
        QPointer<Window1> window = &w;
        const auto ctrlQInProgressWindow = [] {
            ProgressWin* progress = ProgressWin::existing();
            if (!progress)
                return false;
            progress->activateWindow();
            if (QApplication::activeWindow() != progress)
                return false;
            keyIn(progress, Qt::Key_Q, Qt::ControlModifier);
            return true;
        };
        bool asked = false;
        bool lineAtOnce = false;
        w.SendQM27DTButton->click();
        Ticker user([&] {
            if (!duringLoad || asked || !window || load.module.sim.counters().blocksAccepted < 10 ||
                !platform::inputHeld())
                return;
            asked = ctrlQInProgressWindow();
            lineAtOnce = asked && logLines(*window).contains(waitLine);
        });
        ASSERT_TRUE(waitUntil([&] { return !JobScope::running(); }, 120s));
        EXPECT_EQ(load.module.image(), load.image);
        if (!duringLoad) {
            ASSERT_NE(ProgressWin::existing(), nullptr);
            asked = waitUntil(ctrlQInProgressWindow, 5s);
        }
        ASSERT_TRUE(asked);
        EXPECT_TRUE(waitUntil([] { return Window1::existing() == nullptr; }, 5s));
        if (duringLoad) {
            EXPECT_TRUE(lineAtOnce);
        } else {
            EXPECT_EQ(ProgressWin::existing(), nullptr);
            EXPECT_TRUE(platform::quitRequested());
        }
        if (ProgressWin* progress = ProgressWin::existing())
            progress->Close();
        platform::clearQuitRequest();
        Globals::m_TraceMode = false;
    }
}

// A Quit given during a load in trace mode, where the progress window stays
// open after the load, ends the program's event loop when the load ends, with
// every window closed and the settings saved. The same when trace mode is
// switched on after the Quit, during the load.
TEST_F(JobsTest, AQuitDuringALoadInTraceModeEndsTheProgramWhenTheLoadEnds)
{
    if (!testsupport::haveTool("srec_cat"))
        GTEST_SKIP() << "srec_cat missing";
    const QString waitLine = "The window will close when the running job ends.";
    for (bool traceFromTheStart : {true, false}) {
        SCOPED_TRACE(traceFromTheStart ? "trace mode from the start" : "trace mode switched on after the Quit");
        LoadBench load(18);
        ASSERT_TRUE(load.module.started);
        ports = {load.module.path()};
        Window1& w = openOn(load.module.path(), load.folder, traceFromTheStart ? "TraceMode\ntrue\n" : "");
        ASSERT_EQ(Globals::m_TraceMode, traceFromTheStart);
        ASSERT_TRUE(w.SendQM27DTButton->isEnabled());
        QPointer<Window1> window = &w;
        QAction* trace = MenuBar1::findAction(w.menuBar(), "ViewTrace");
        ASSERT_NE(trace, nullptr);

        bool asked = false;
        bool lineAtOnce = false;
        // Whether the load left its progress window open, Close enabled, as trace mode does.
        bool progressKeptOpen = false;
        QPointer<ProgressWin> watched;
        QStringList lastLines;
        w.SendQM27DTButton->click();
        Ticker user([&] {
            if (window)
                lastLines = logLines(*window);
            if (ProgressWin* progress = ProgressWin::existing(); progress && progress != watched) {
                watched = progress;
                QObject::connect(progress->ActivityLog, &QTextEdit::textChanged, progress,
                                 [&, progress] { progressKeptOpen = progress->CloseIt->isEnabled(); });
            }
            if (asked || !window || load.module.sim.counters().blocksAccepted < 10 || !platform::inputHeld())
                return;
            window->activateWindow();
            if (QApplication::activeWindow() != window)
                return;
            asked = true;
            keyIn(window, Qt::Key_Q, Qt::ControlModifier);
            lineAtOnce = logLines(*window).contains(waitLine);
            if (!traceFromTheStart)
                trace->trigger();
        });
        // The program's own event loop, as main() runs it; it ends only by a quit.
        QTimer failsafe;
        failsafe.setSingleShot(true);
        QObject::connect(&failsafe, &QTimer::timeout, [] { QCoreApplication::exit(2); });
        failsafe.start(120s);
        const int loopEnd = QApplication::exec();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        EXPECT_EQ(loopEnd, 0) << lastLines.join("\n").toStdString();
        EXPECT_TRUE(asked);
        EXPECT_TRUE(lineAtOnce);
        EXPECT_TRUE(progressKeptOpen);
        EXPECT_TRUE(platform::quitRequested());
        EXPECT_EQ(Window1::existing(), nullptr);
        EXPECT_EQ(ProgressWin::existing(), nullptr);
        EXPECT_FALSE(JobScope::running());
        EXPECT_EQ(load.module.image(), load.image);
        // The main window closed as a close does: its settings are on disk.
        EXPECT_TRUE(readPrefs().contains("TraceMode\ntrue\n")) << readPrefs().toStdString();
        if (ProgressWin* progress = ProgressWin::existing())
            progress->Close();
        closeWindow();
        platform::clearQuitRequest();
        Globals::m_TraceMode = false;
    }
}

// Ctrl+Tab and "ab" typed in the main window during a load are held; the user
// then makes another window active (About, opened from the menu by mouse, or
// a box shown during the job). After the load the keys run in the main window
// as they would have when typed: the page turns to the tester and "ab" lands
// in its field; the other window is the active one again.
TEST_F(JobsTest, KeysHeldInALoadRunInTheirWindowWhicheverWindowIsActiveAtItsEnd)
{
    if (!testsupport::haveTool("srec_cat"))
        GTEST_SKIP() << "srec_cat missing";
    enum class Other { About, Box };
    for (Other other : {Other::About, Other::Box}) {
        SCOPED_TRACE(other == Other::About ? "About opened by mouse" : "a box shown during the load");
        LoadBench load(19);
        ASSERT_TRUE(load.module.started);
        ports = {load.module.path()};
        Window1& w = openOn(load.module.path(), load.folder, "Tab\n1\n");
        ASSERT_EQ(w.TabPanel1->currentIndex(), 1);
        ASSERT_TRUE(w.SendQM27DTButton->isEnabled());
        w.TesterField->clear();
        const QString log = w.StatusField->toPlainText();
        auto* helpMenu = w.menuBar()->findChild<QMenu*>("HelpMenu");
        ASSERT_NE(helpMenu, nullptr);

        enum class Step { Keys, OpenMenu, ChooseAbout, ShowBox, Active, Done } step = Step::Keys;
        bool keysHeld = false;
        QPointer<QWidget> otherWindow;
        w.SendQM27DTButton->click();
        Ticker user([&] {
            if (!JobScope::running() || load.module.sim.counters().blocksAccepted < 10)
                return;
            switch (step) {
            case Step::Keys:
                w.activateWindow();
                if (!platform::inputHeld() || QApplication::activeWindow() != &w)
                    return;
                keyIn(&w, Qt::Key_Tab, Qt::ControlModifier);
                keyIn(&w, Qt::Key_A, Qt::NoModifier, "a");
                keyIn(&w, Qt::Key_B, Qt::NoModifier, "b");
                keysHeld = w.TabPanel1->currentIndex() == 1 && w.TesterField->text().isEmpty();
                step = other == Other::About ? Step::OpenMenu : Step::ShowBox;
                return;
            case Step::OpenMenu:
                // The menu bar takes the mouse during a load.
                clickAt(w.menuBar(), w.menuBar()->actionGeometry(helpMenu->menuAction()).center());
                step = Step::ChooseAbout;
                return;
            case Step::ChooseAbout: {
                if (!helpMenu->isVisible())
                    return;
                QAction* about = MenuBar1::findAction(w.menuBar(), "HelpAboutQM27DTUtil");
                clickAt(helpMenu, helpMenu->actionGeometry(about).center());
                otherWindow = AboutWindow::existing();
                step = Step::Active;
                return;
            }
            case Step::ShowBox:
                w.MyMsgBox("A box shown during the load.");
                otherWindow = MyMsgBoxWin::existing();
                step = Step::Active;
                return;
            case Step::Active:
                if (otherWindow && QApplication::activeWindow() == otherWindow)
                    step = Step::Done;
                return;
            case Step::Done:
                return;
            }
        });
        ASSERT_TRUE(waitUntil([&] { return !JobScope::running(); }, 120s));
        ASSERT_TRUE(keysHeld);
        // The other window was the active one before the load ended.
        ASSERT_EQ(step, Step::Done);
        EXPECT_TRUE(waitUntil([&] { return w.TesterField->text() == "ab"; }, 5s))
            << w.TesterField->text().toStdString();
        EXPECT_EQ(w.TabPanel1->currentIndex(), 2);
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == otherWindow; }, 5s));
        const QString added = w.StatusField->toPlainText().mid(log.size());
        EXPECT_FALSE(added.contains("were not used")) << added.toStdString();
        EXPECT_TRUE(added.contains("Firmware load is complete"));
        EXPECT_EQ(load.module.image(), load.image);
        if (auto* dialog = qobject_cast<dialogs::DialogWindow*>(otherWindow.data()))
            dialog->Close();
        closeWindow();
    }
}

// Return typed into About (opened by mouse) in the block phase of a load is
// held; the user then focuses another window: the main window, or with trace
// on the progress window. Or the user types Alt+H, A in the main window,
// which will bring About up again, before the Return. After the load the
// held Return closes About, and the window the desktop has focused is the
// active one: its shortcuts and menu keys act at once, and Ctrl+Q there ends
// the program. The release of that Return is no unused key.
TEST_F(JobsTest, AHeldKeyThatClosesItsWindowLeavesTheFocusedWindowActive)
{
    if (!testsupport::haveTool("srec_cat"))
        GTEST_SKIP() << "srec_cat missing";
    enum class Case { MainFocused, ProgressFocused, AboutBroughtUpFirst };
    const std::pair<Case, const char*> cases[] = {
        {Case::MainFocused, "the main window focused"},
        {Case::ProgressFocused, "trace on, the progress window focused"},
        {Case::AboutBroughtUpFirst, "Alt+H, A typed in the main window first"},
    };
    for (const auto& [which, what] : cases) {
        SCOPED_TRACE(what);
        const bool trace = which == Case::ProgressFocused;
        LoadBench load(20);
        ASSERT_TRUE(load.module.started);
        ports = {load.module.path()};
        Window1& w = openOn(load.module.path(), load.folder, trace ? "Tab\n1\nTraceMode\ntrue\n" : "Tab\n1\n");
        ASSERT_EQ(w.TabPanel1->currentIndex(), 1);
        ASSERT_TRUE(w.SendQM27DTButton->isEnabled());
        auto* helpMenu = w.menuBar()->findChild<QMenu*>("HelpMenu");
        auto* fileMenu = w.menuBar()->findChild<QMenu*>("FileMenu");
        ASSERT_NE(helpMenu, nullptr);
        ASSERT_NE(fileMenu, nullptr);

        QPointer<QWidget> about;
        QPointer<QWidget> focused;
        const auto focus = [](QWidget* window) {
            window->activateWindow();
            return QApplication::activeWindow() == window;
        };
        // The user's steps in the block phase, each taken once the one before is done.
        std::vector<std::function<bool()>> steps = {
            [&] {
                // The menu bar takes the mouse during a load.
                clickAt(w.menuBar(), w.menuBar()->actionGeometry(helpMenu->menuAction()).center());
                return true;
            },
            [&] {
                if (!helpMenu->isVisible())
                    return false;
                clickAt(helpMenu,
                        helpMenu->actionGeometry(MenuBar1::findAction(w.menuBar(), "HelpAboutQM27DTUtil")).center());
                about = AboutWindow::existing();
                if (about && which == Case::AboutBroughtUpFirst) {
                    // A desktop focuses About when a key brings it up, and the
                    // window it focused before when About closes; the offscreen
                    // platform does the first only.
                    QObject::connect(static_cast<dialogs::DialogWindow*>(about.data()), &dialogs::DialogWindow::closed,
                                     &w, [&w] { w.activateWindow(); });
                }
                return true;
            },
        };
        if (which == Case::AboutBroughtUpFirst) {
            steps.push_back([&] { return focus(&w); });
            steps.push_back([&] {
                qt_handleKeyEvent(w.windowHandle(), QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
                keyIn(&w, Qt::Key_H, Qt::AltModifier, "h");
                qt_handleKeyEvent(w.windowHandle(), QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
                keyIn(&w, Qt::Key_A, Qt::NoModifier, "a");
                return true;
            });
        }
        steps.push_back([&] {
            if (!about || !focus(about))
                return false;
            keyIn(about, Qt::Key_Return, Qt::NoModifier, "\r");
            return true;
        });
        steps.push_back([&] {
            QWidget* target = trace ? static_cast<QWidget*>(ProgressWin::existing()) : &w;
            if (!target || !focus(target))
                return false;
            focused = target;
            return true;
        });
        size_t next = 0;
        w.SendQM27DTButton->click();
        Ticker user([&] {
            if (next < steps.size() && JobScope::running() && load.module.sim.counters().blocksAccepted >= 10 &&
                platform::inputHeld() && steps[next]())
                ++next;
        });
        ASSERT_TRUE(waitUntil([&] { return !JobScope::running(); }, 120s));
        ASSERT_EQ(next, steps.size());
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(waitUntil([] { return AboutWindow::existing() == nullptr; }, 5s));
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == focused; }, 5s));
        testsupport::pump(50ms);
        EXPECT_EQ(QApplication::activeWindow(), focused);
        const QStringList lines = logLines(w);
        EXPECT_TRUE(lines.contains("Firmware load is complete")) << lines.join("\n").toStdString();
        EXPECT_FALSE(lines.join("\n").contains("were not used")) << lines.join("\n").toStdString();
        EXPECT_EQ(load.module.image(), load.image);
        if (focused == &w) {
            keyIn(&w, Qt::Key_Tab, Qt::ControlModifier);
            EXPECT_EQ(w.TabPanel1->currentIndex(), 2);
            keyIn(&w, Qt::Key_F10, Qt::NoModifier);
            EXPECT_EQ(QApplication::activePopupWidget(), fileMenu);
            keyIn(&w, Qt::Key_Escape, Qt::NoModifier);
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        }
        keyIn(focused, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_TRUE(waitUntil([] { return Window1::existing() == nullptr; }, 5s));
        EXPECT_TRUE(platform::quitRequested());
        EXPECT_EQ(ProgressWin::existing(), nullptr);
        if (ProgressWin* progress = ProgressWin::existing())
            progress->Close();
        closeWindow();
        platform::clearQuitRequest();
        Globals::m_TraceMode = false;
    }
}

// Every shortcut of the menus and the page keys, typed in the block phase of a
// load as the window system gives them on X (shifted ones among them: Ctrl+?,
// Ctrl+Shift+Tab), act after it as typed idle: the window is given the same
// key events with all they carried, so the shortcuts match alike, and the
// pages turn and the menus open alike.
TEST_F(JobsTest, ShortcutsTypedDuringALoadActAfterItAsTypedIdle)
{
    if (!testsupport::haveTool("srec_cat"))
        GTEST_SKIP() << "srec_cat missing";
    using namespace testsupport::xkeys;
    LoadBench load(22);
    ASSERT_TRUE(load.module.started);
    ports = {load.module.path()};
    Window1& w = openOn(load.module.path(), load.folder, "Tab\n1\n");
    ASSERT_TRUE(w.SendQM27DTButton->isEnabled());
    QStringList effects;
    QObject::connect(w.TabPanel1, &QTabWidget::currentChanged, &w,
                     [&effects](int page) { effects << "page " + QString::number(page); });
    for (QMenu* menu : w.menuBar()->findChildren<QMenu*>()) {
        QObject::connect(menu, &QMenu::aboutToShow, &w, [&effects, menu] { effects << "open " + menu->objectName(); });
        QObject::connect(menu, &QMenu::triggered, &w,
                         [&effects](QAction* a) { effects << "chosen " + a->objectName(); });
    }
    // Each menu by its letter and by F10, closed again by Escape, and the page keys.
    const auto type = [&w](ulong* clock) {
        testsupport::typeX(w.windowHandle(),
                           {kCtrlTab, kCtrlTab, kCtrlShiftTab, kCtrlQuestion, kAltF, kEscape, kEscape, kAltV, kEscape,
                            kEscape, kAltH, kEscape, kEscape, kF10, kEscape, kEscape},
                           clock);
    };
    const auto focused = [&w] {
        w.activateWindow();
        return QApplication::activeWindow() == &w;
    };
    ASSERT_TRUE(waitUntil(focused, 5s));
    QStringList idleEvents;
    QStringList idleEffects;
    {
        testsupport::KeyEventLog log;
        ulong clock = 1000;
        type(&clock);
        testsupport::pump(50ms);
        idleEvents = log.compared();
        idleEffects = effects;
    }
    ASSERT_TRUE(idleEffects.contains("page 2")) << idleEffects.join(", ").toStdString();
    ASSERT_TRUE(idleEffects.contains("open HelpMenu")) << idleEffects.join(", ").toStdString();
    ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
    w.TabPanel1->setCurrentIndex(1);
    effects.clear();

    testsupport::KeyEventLog log;
    bool typed = false;
    QStringList effectsInLoad;
    w.SendQM27DTButton->click();
    Ticker user([&] {
        if (typed || !JobScope::running() || load.module.sim.counters().blocksAccepted < 10 || !platform::inputHeld() ||
            !focused())
            return;
        typed = true;
        ulong clock = 1000;
        type(&clock);
        effectsInLoad = effects;
    });
    ASSERT_TRUE(waitUntil([&] { return !JobScope::running(); }, 120s));
    ASSERT_TRUE(typed);
    EXPECT_TRUE(effectsInLoad.isEmpty()) << effectsInLoad.join(", ").toStdString();
    EXPECT_TRUE(waitUntil([&] { return effects.size() >= idleEffects.size(); }, 5s))
        << effects.join(", ").toStdString();
    testsupport::pump(50ms);
    EXPECT_EQ(effects, idleEffects) << "after the load: " << effects.join(", ").toStdString()
                                    << "\ntyped idle: " << idleEffects.join(", ").toStdString();
    EXPECT_EQ(log.compared(), idleEvents) << "after the load:\n"
                                          << log.compared().join("\n").toStdString() << "\ntyped idle:\n"
                                          << idleEvents.join("\n").toStdString();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(load.module.image(), load.image);
    EXPECT_TRUE(logLines(w).contains("Firmware load is complete"));
}

namespace {

// Counts the times About is shown.
class AboutShows : public QObject {
public:
    AboutShows() { QCoreApplication::instance()->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<AboutWindow*>(watched))
            ++count;
        return false;
    }
};

}  // namespace

// Alt+H, A typed in the block phase of a load open About after it, and the
// keys typed after them into the main window run in About, as they would have
// had it opened at once: Return closes it, and Ctrl+Tab typed next turns the
// main window's page. A key typed into another window meanwhile runs there,
// and About stays open.
TEST_F(JobsTest, KeysTypedAfterAHeldKeyThatOpensAWindowRunInIt)
{
    if (!testsupport::haveTool("srec_cat"))
        GTEST_SKIP() << "srec_cat missing";
    using namespace testsupport::xkeys;
    for (bool intoAbout : {true, false}) {
        SCOPED_TRACE(intoAbout ? "Return and Ctrl+Tab in the main window" : "z typed into another window");
        LoadBench load(intoAbout ? 23 : 24);
        ASSERT_TRUE(load.module.started);
        ports = {load.module.path()};
        Window1& w = openOn(load.module.path(), load.folder, "Tab\n1\n");
        ASSERT_TRUE(w.SendQM27DTButton->isEnabled());
        ASSERT_EQ(AboutWindow::existing(), nullptr);
        QLineEdit other;
        other.setGeometry(700, 100, 200, 30);
        other.show();
        AboutShows shows;

        bool typed = false;
        w.SendQM27DTButton->click();
        Ticker user([&] {
            if (typed || !JobScope::running() || load.module.sim.counters().blocksAccepted < 10 ||
                !platform::inputHeld())
                return;
            w.activateWindow();
            if (QApplication::activeWindow() != &w)
                return;
            typed = true;
            ulong clock = 1000;
            testsupport::typeX(w.windowHandle(), {kAltH, kA}, &clock);
            if (intoAbout)
                testsupport::typeX(w.windowHandle(), {kReturn, kCtrlTab}, &clock);
            else
                testsupport::typeX(other.windowHandle(), {kZ}, &clock);
        });
        ASSERT_TRUE(waitUntil([&] { return !JobScope::running(); }, 120s));
        ASSERT_TRUE(typed);
        EXPECT_TRUE(waitUntil([&] { return shows.count == 1; }, 5s)) << shows.count;
        if (intoAbout) {
            EXPECT_TRUE(
                waitUntil([] { return !AboutWindow::existing() || !AboutWindow::existing()->isVisible(); }, 5s));
            EXPECT_TRUE(waitUntil([&] { return w.TabPanel1->currentIndex() == 2; }, 5s)) << w.TabPanel1->currentIndex();
            EXPECT_EQ(other.text(), "");
        } else {
            EXPECT_TRUE(waitUntil([&] { return other.text() == "z"; }, 5s)) << other.text().toStdString();
            testsupport::pump(50ms);
            ASSERT_NE(AboutWindow::existing(), nullptr);
            EXPECT_TRUE(AboutWindow::existing()->isVisible());
            EXPECT_EQ(w.TabPanel1->currentIndex(), 1);
        }
        EXPECT_EQ(shows.count, 1);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(load.module.image(), load.image);
        if (AboutWindow* about = AboutWindow::existing())
            about->Close();
        closeWindow();
    }
}

namespace {

// Starts a load and calls type once it sends its blocks, input is held and
// the main window is the active one; true once the load has ended after it.
bool typedDuringALoad(LoadBench& load, Window1& w, const std::function<void()>& type)
{
    bool typed = false;
    w.SendQM27DTButton->click();
    Ticker user([&] {
        if (typed || !JobScope::running() || load.module.sim.counters().blocksAccepted < 10 || !platform::inputHeld())
            return;
        w.activateWindow();
        if (QApplication::activeWindow() != &w)
            return;
        typed = true;
        type();
    });
    return waitUntil([&] { return !JobScope::running(); }, 120s) && typed;
}

}  // namespace

// About already open, behind the main window: Alt+H, A typed into the main
// window during a load bring it forward after the load, and the keys typed
// next run in it as typed idle: Return closes it, and Ctrl+Tab, typed after
// that, turns the main window's page.
TEST_F(JobsTest, KeysTypedAfterAHeldKeyThatBringsAnOpenWindowForwardRunInIt)
{
    if (!testsupport::haveTool("srec_cat"))
        GTEST_SKIP() << "srec_cat missing";
    using namespace testsupport::xkeys;
    LoadBench load(25);
    ASSERT_TRUE(load.module.started);
    ports = {load.module.path()};
    Window1& w = openOn(load.module.path(), load.folder, "Tab\n1\n");
    ASSERT_TRUE(w.SendQM27DTButton->isEnabled());
    MenuBar1::dispatch("HelpAboutQM27DTUtil");
    QPointer<AboutWindow> about = AboutWindow::existing();
    ASSERT_NE(about, nullptr);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == about; }, 5s));
    w.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &w; }, 5s));
    ASSERT_TRUE(about->isVisible());

    ASSERT_TRUE(typedDuringALoad(load, w, [&] {
        ulong clock = 1000;
        testsupport::typeX(w.windowHandle(), {kAltH, kA, kReturn, kCtrlTab}, &clock);
    }));
    EXPECT_TRUE(waitUntil([&] { return !about || !about->isVisible(); }, 5s));
    EXPECT_TRUE(waitUntil([&] { return w.TabPanel1->currentIndex() == 2; }, 5s)) << w.TabPanel1->currentIndex();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(load.module.image(), load.image);
}

// Dead keys typed during a load, in the help window's search field, or into
// the main window after a Ctrl+Tab that turns to the tester field, come out
// after the load as typed idle, in order with the keys around them. The input
// context composes a dead key and a letter as they are typed, into text it
// sends the focus widget of that moment: that text is held with the keys, and
// goes where the keys before it leave the focus.
TEST_F(JobsTest, DeadKeysTypedDuringALoadComeOutAsTypedIdle)
{
    if (!testsupport::haveTool("srec_cat"))
        GTEST_SKIP() << "srec_cat missing";
    ASSERT_NE(testsupport::inputContext(), nullptr) << "no input context to compose with";
    using namespace testsupport::dekeys;
    using testsupport::xkeys::kA;
    using testsupport::xkeys::kCtrlTab;
    struct Case {
        const char* what;
        bool inHelp;  // else in the main window
        std::initializer_list<testsupport::XKey> keys;
        QString typed;
    };
    const Case cases[] = {
        {"the help window's search field",
         true,
         {kA, kDeadAcute, kE, kB, kDeadCircumflex, kO, kC},
         QString::fromUtf8("a\u00e9b\u00f4c")},
        {"the tester field a held Ctrl+Tab reaches",
         false,
         {kCtrlTab, kA, kDeadAcute, kE, kB, kDeadCircumflex, kO, kAltGrE, kAltGrQ, kShiftSharpS, kY, kN},
         QString::fromUtf8("a\u00e9b\u00f4\u20ac@?yn")},
    };
    TomewiseViewer::registerWithEngine();
    TomewiseGlobals::Tomewise = std::make_unique<TomewiseEngine>();
    unsigned seed = 26;
    for (const Case& c : cases)
        for (bool duringLoad : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (duringLoad ? ", during a load" : ", typed idle"));
            LoadBench load(seed++);
            ASSERT_TRUE(load.module.started);
            ports = {load.module.path()};
            Window1& w = openOn(load.module.path(), load.folder, "Tab\n1\n");
            ASSERT_TRUE(w.SendQM27DTButton->isEnabled());
            QWidget* window = &w;
            QLineEdit* field = w.TesterField;
            QPointer<TomewiseViewer> help;
            if (c.inHelp) {
                MenuBar1::dispatch("HelpQM27DTUtilHelp");
                help = dynamic_cast<TomewiseViewer*>(TomewiseEngine::openViewer());
                ASSERT_NE(help, nullptr);
                window = help;
                field = help->SearchField;
            }
            const auto focused = [&] {
                window->activateWindow();
                if (c.inHelp)
                    field->setFocus();
                return QApplication::activeWindow() == window;
            };
            ASSERT_TRUE(waitUntil(focused, 5s));
            const auto type = [&] {
                ulong clock = 1000;
                testsupport::typeX(window->windowHandle(), c.keys, &clock);
            };
            QString inLoad;
            if (duringLoad) {
                bool typed = false;
                w.SendQM27DTButton->click();
                Ticker user([&] {
                    if (typed || !JobScope::running() || load.module.sim.counters().blocksAccepted < 10 ||
                        !platform::inputHeld() || !focused())
                        return;
                    typed = true;
                    type();
                    inLoad = field->text();
                });
                ASSERT_TRUE(waitUntil([&] { return !JobScope::running(); }, 120s));
                ASSERT_TRUE(typed);
                EXPECT_EQ(inLoad, "");
                EXPECT_EQ(load.module.image(), load.image);
            } else {
                type();
            }
            EXPECT_TRUE(waitUntil([&] { return field->text() == c.typed; }, 5s)) << field->text().toStdString();
            if (help)
                help->close();
            closeWindow();
        }
    TomewiseGlobals::Tomewise.reset();
    help::setViewerMaker(nullptr);
}

// The load's message boxes as the desktop shows them: modal, waiting for the
// user. Each stays a closed window until the test ends, as a window the
// program closed and has not deleted yet.
class ModalBoxes : public platform::RecordingEffects {
public:
    void msgBox(const QString& text) override
    {
        RecordingEffects::msgBox(text);
        boxes.push_back(std::make_unique<QMessageBox>(QMessageBox::NoIcon, "QM27DT Utility", text, QMessageBox::Ok));
        boxes.back()->exec();
    }
    std::vector<std::unique_ptr<QMessageBox>> boxes;
};

// Ctrl+Q and Return typed into the box of a failed load: the box takes the
// presses, Return closes it, and the release of Return reaches the program in
// the job's next wait, where input is held. No key press went unused, so the
// log says nothing of unused keys.
TEST_F(JobsTest, KeysABoxOfTheJobTookLeaveNoWordOfUnusedKeys)
{
    if (!testsupport::haveTool("srec_cat"))
        GTEST_SKIP() << "srec_cat missing";
    LoadBench load(21, "1.99");
    ASSERT_TRUE(load.module.started);
    ports = {load.module.path()};
    Window1& w = openOn(load.module.path(), load.folder);
    ASSERT_TRUE(w.SendQM27DTButton->isEnabled());
    ModalBoxes shown;
    const platform::ScopedEffects showBoxes(shown);

    QPointer<QMessageBox> box;
    bool releaseHeld = false;
    QTimer release;
    // Once per pass of the event loop until a pass holds input.
    release.setInterval(0);
    QObject::connect(&release, &QTimer::timeout, &release, [&] {
        if (!platform::inputHeld() || !box)
            return;
        release.stop();
        qt_handleKeyEvent(box->windowHandle(), QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r");
        releaseHeld = JobScope::running();
    });
    w.SendQM27DTButton->click();
    Ticker user([&] {
        if (box || shown.boxes.empty() || QApplication::activeModalWidget() != shown.boxes.back().get())
            return;
        box = shown.boxes.back().get();
        keyIn(box, Qt::Key_Q, Qt::ControlModifier);
        qt_handleKeyEvent(box->windowHandle(), QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
        release.start();
    });
    ASSERT_TRUE(waitUntil([&] { return !JobScope::running(); }, 120s));
    ASSERT_NE(box, nullptr) << shown.messages.join(" | ").toStdString();
    EXPECT_TRUE(shown.messages.value(0).contains("QM27DT responded with version"))
        << shown.messages.join(" | ").toStdString();
    EXPECT_FALSE(box->isVisible());
    EXPECT_TRUE(releaseHeld);
    testsupport::pump(100ms);
    const QStringList lines = logLines(w);
    EXPECT_TRUE(lines.contains("Firmware load failed")) << lines.join("\n").toStdString();
    EXPECT_FALSE(lines.join("\n").contains("were not used")) << lines.join("\n").toStdString();
    EXPECT_NE(Window1::existing(), nullptr);
}

TEST_F(JobsTest, ChoosingThePortAgainReopensItWhenItIsClosed)
{
    qm27dtsim::Options o;
    SimulatedModule module(o);
    ASSERT_TRUE(module.started);
    const QString gone = QDir::homePath() + "/no-such-tty";
    ports = {module.path(), gone};
    Window1& w = openOn(module.path(), testsupport::freshFolder("port") + "/");
    ASSERT_TRUE(w.Serial1->isOpen());
    ASSERT_EQ(w.SerialPortMenu->currentIndex(), 0);

    // The user picks a row from the list, as with the mouse: through the list's own popup.
    auto choose = [&w](int row) {
        w.SerialPortMenu->showPopup();
        QAbstractItemView* view = w.SerialPortMenu->view();
        view->setCurrentIndex(view->model()->index(row, 0));
        QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(view, &ret);
        QApplication::processEvents();
    };

    // The port went away (what a lost device leaves); the same row chosen again opens it anew.
    w.Serial1->Close();
    fx.events.clear();
    choose(0);
    EXPECT_TRUE(w.Serial1->isOpen());
    EXPECT_TRUE(fx.events.isEmpty()) << fx.events.join(" | ").toStdString();
    w.TestCommunicationsButton->click();
    ASSERT_NE(MyMsgBoxWin::existing(), nullptr);
    EXPECT_EQ(MyMsgBoxWin::existing()->MyMsgBoxText->text(), "QM27DT version 01.23. \nRS-232 speed 9600 bps.");

    // Chosen again while open: left as it is.
    choose(0);
    EXPECT_TRUE(w.Serial1->isOpen());
    EXPECT_TRUE(fx.events.isEmpty());

    // Another row that cannot be opened: one alert, not one for the change and one for the choice.
    choose(1);
    const QString alert = "msgbox:Unable to open serial port " + gone + "\nNo such file or directory";
    EXPECT_EQ(fx.events, QStringList{alert});
    // And chosen again: tried again, with its alert again.
    choose(1);
    EXPECT_EQ(fx.events, (QStringList{alert, alert}));
    EXPECT_EQ(w.m_PortName, gone);
}

// The opening's box names the system's reason for a port that does not open.
TEST_F(JobsTest, APortThatDoesNotOpenSaysWhy)
{
    const QString plain = testsupport::freshFolder("ports") + "/plain";
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    testsupport::Pty pty;
    ASSERT_TRUE(pty.ok());
    platform::SerialLink holder;  // another program holding the port
    holder.setSerialPort(pty.path());
    ASSERT_TRUE(holder.Open()) << holder.lastError().toStdString();
    struct Case {
        QString port;
        QString reason;
    };
    const Case cases[] = {
        {pty.path(), "Device or resource busy: another program holds the port"},
        {"/dev/null", "Not a serial port"},
        {plain, "Not a serial port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port.toStdString());
        ports = {c.port};
        fx.messages.clear();
        Window1& w = openOn(c.port, testsupport::freshFolder("firmware") + "/");
        EXPECT_FALSE(w.Serial1->isOpen());
        EXPECT_TRUE(fx.messages.contains("Error opening serial port\n" + c.reason))
            << fx.messages.join(" | ").toStdString();
        closeWindow();
    }
}

TEST_F(JobsTest, ThePortListShowsWholePaths)
{
    const QString longPath = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    ports = {"/dev/ttyS0", longPath};
    Window1& w = openOn(longPath, testsupport::freshFolder("ports") + "/");
    ASSERT_EQ(w.SerialPortMenu->currentIndex(), 1);
    EXPECT_EQ(w.SerialPortMenu->itemData(1, Qt::ToolTipRole).toString(), longPath);
    EXPECT_EQ(w.SerialPortMenu->toolTip(), longPath);
    const int needed = w.SerialPortMenu->view()->fontMetrics().horizontalAdvance(longPath);
    EXPECT_GE(w.SerialPortMenu->view()->minimumWidth(), needed);
    w.SerialPortMenu->showPopup();
    EXPECT_GE(w.SerialPortMenu->view()->width(), needed);
    w.SerialPortMenu->hidePopup();
}

TEST_F(JobsTest, TheTerminalSaysWhyACommandDidNotGoOut)
{
    qm27dtsim::Options o;
    SimulatedModule module(o);
    ASSERT_TRUE(module.started);
    ports = {module.path()};
    Window1& w = openOn(module.path(), testsupport::freshFolder("tester") + "/");
    w.TabPanel1->setCurrentIndex(2);
    auto typeCommand = [&w](const QString& text) {
        w.TesterField->setText(text);
        QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
        QApplication::sendEvent(w.TesterField, &ret);
    };
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString reason;
    };
    std::unique_ptr<JobScope> job;
    const Case cases[] = {
        {"a job runs", [&] { job = std::make_unique<JobScope>("the version check", "Checking versions"); },
         "Sending a command is not possible now: the version check is running."},
        {"the port is closed", [&] { w.Serial1->Close(); }, "The command was not sent: the serial port is not open."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.TesterTermField->clear();
        w.StatusField->clear();
        c.arrange();
        typeCommand("V;");
        job.reset();
        EXPECT_EQ(w.TesterTermField->toPlainText(), "\n" + c.reason);
        EXPECT_EQ(logLines(w), QStringList{c.reason});
        // Nothing typed is lost.
        EXPECT_EQ(w.TesterField->text(), "V;");
    }
    // Open again, the same command goes out and is answered.
    w.Serial1->Open();
    w.TesterTermField->clear();
    typeCommand("V;");
    EXPECT_TRUE(waitUntil([&w] { return w.TesterTermField->toPlainText().contains("V1.23;"); }, 5s))
        << w.TesterTermField->toPlainText().toStdString();
}

namespace {

// The error box of the release notes as the desktop shows it: modal, in a
// loop of its own, waiting for the user; the load's own messages are only
// recorded. A box no key closed goes after a while, so that the test fails
// rather than waits for ever.
class NotesErrorBoxes : public platform::RecordingEffects {
public:
    void msgBox(const QString& text) override
    {
        RecordingEffects::msgBox(text);
        if (!text.contains(FirmwareNames::kReleaseNotes))
            return;
        boxes.push_back(std::make_unique<QMessageBox>(QMessageBox::NoIcon, "QM27DT Utility", text, QMessageBox::Ok));
        QTimer::singleShot(30s, boxes.back().get(), [box = boxes.back().get()] { box->done(kUnanswered); });
        boxes.back()->exec();
    }
    static constexpr int kUnanswered = 99;
    std::vector<std::unique_ptr<QMessageBox>> boxes;
};

bool focusOnMain(Window1& w)
{
    return waitUntil(
        [&] {
            w.activateWindow();
            return QApplication::activeWindow() == &w;
        },
        5s);
}

}  // namespace

// Alt+H, R with no release notes in the firmware folder open the error box,
// modal, in a loop of its own. Typed during a load with the keys after them,
// they come out as typed idle: the Return (or Escape) typed for the box
// closes it, Ctrl+Tab turns the page to the tester and n lands in its field.
TEST_F(JobsTest, ABoxAHeldKeyOpensTakesTheHeldKeysTypedForIt)
{
    if (!testsupport::haveTool("srec_cat"))
        GTEST_SKIP() << "srec_cat missing";
    using namespace testsupport::xkeys;
    unsigned seed = 52;
    for (const testsupport::XKey& closing : {kReturn, kEscape})
        for (bool duringLoad : {false, true}) {
            SCOPED_TRACE(std::string(closing.key == Qt::Key_Return ? "Return" : "Escape") +
                         (duringLoad ? ", during a load" : ", typed idle"));
            LoadBench load(seed++);
            ASSERT_TRUE(load.module.started);
            ports = {load.module.path()};
            Window1& w = openOn(load.module.path(), load.folder, "Tab\n1\n");
            ASSERT_TRUE(w.SendQM27DTButton->isEnabled());
            NotesErrorBoxes shown;
            const platform::ScopedEffects showBoxes(shown);
            ASSERT_TRUE(focusOnMain(w));
            ulong clock = 1000;
            if (duringLoad) {
                ASSERT_TRUE(typedDuringALoad(load, w, [&] {
                    testsupport::typeX(w.windowHandle(), {kAltH, kR, closing, kCtrlTab, kN}, &clock);
                }));
                EXPECT_EQ(load.module.image(), load.image);
            } else {
                // As the desktop gives typed keys: to the box once it is up,
                // to the main window again once it has closed.
                bool answered = false;
                Ticker user([&] {
                    if (answered || shown.boxes.empty() ||
                        QApplication::activeModalWidget() != shown.boxes.back().get())
                        return;
                    answered = true;
                    testsupport::typeX(shown.boxes.back()->windowHandle(), {closing}, &clock);
                });
                testsupport::typeX(w.windowHandle(), {kAltH, kR}, &clock);
                ASSERT_TRUE(answered);
                ASSERT_TRUE(focusOnMain(w));
                testsupport::typeX(w.windowHandle(), {kCtrlTab, kN}, &clock);
            }
            EXPECT_TRUE(waitUntil([&] { return w.TesterField->text() == "n"; }, 5s))
                << w.TesterField->text().toStdString();
            ASSERT_EQ(shown.boxes.size(), 1u) << shown.messages.join(" | ").toStdString();
            EXPECT_FALSE(shown.boxes.front()->isVisible());
            EXPECT_NE(shown.boxes.front()->result(), NotesErrorBoxes::kUnanswered);
            EXPECT_EQ(w.TabPanel1->currentIndex(), 2);
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            closeWindow();
        }
}

// On an X server, where Ctrl+Shift+/ is Ctrl+? and a window shown is made
// active by the server: help asked for 35 times in a burst (Ctrl+? held
// down), then Ctrl+W. Each request replaces the help window with a new one,
// and the Ctrl+W reaches the one shown, which closes; Ctrl+Tab and x typed
// next act in the main window. Typed idle and during a load alike.
TEST_F(JobsTest, CtrlWAfterABurstOfHelpRequestsClosesTheHelpWindow)
{
    for (const char* tool : {"srec_cat", "Xvfb"})
        if (!testsupport::haveTool(tool))
            GTEST_SKIP() << tool << " missing";
    if (testsupport::rerunOnXServer())
        return;
    using namespace testsupport::xkeys;
    TomewiseViewer::registerWithEngine();
    TomewiseGlobals::Tomewise = std::make_unique<TomewiseEngine>();
    const auto helpShown = [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<TomewiseViewer*>(top) && top->isVisible())
                return true;
        return false;
    };
    constexpr int kRequests = 35;
    unsigned seed = 60;
    for (bool duringLoad : {false, true}) {
        SCOPED_TRACE(duringLoad ? "during a load" : "typed idle");
        LoadBench load(seed++);
        ASSERT_TRUE(load.module.started);
        ports = {load.module.path()};
        Window1& w = openOn(load.module.path(), load.folder, "Tab\n1\n");
        ASSERT_TRUE(w.SendQM27DTButton->isEnabled());
        ASSERT_TRUE(focusOnMain(w));
        ulong clock = 1000;
        if (duringLoad) {
            ASSERT_TRUE(typedDuringALoad(load, w, [&] {
                for (int i = 0; i < kRequests; ++i)
                    testsupport::typeX(w.windowHandle(), {kCtrlQuestion}, &clock);
                testsupport::typeX(w.windowHandle(), {kCtrlW, kCtrlTab, kX}, &clock);
            }));
        } else {
            // Each key to the window the desktop has focused: the newest help
            // window once one is up.
            for (int i = 0; i < kRequests; ++i)
                testsupport::typeX(QGuiApplication::focusWindow(), {kCtrlQuestion}, &clock);
            ASSERT_TRUE(helpShown());
            testsupport::typeX(QGuiApplication::focusWindow(), {kCtrlW}, &clock);
            ASSERT_TRUE(focusOnMain(w));
            testsupport::typeX(w.windowHandle(), {kCtrlTab, kX}, &clock);
        }
        EXPECT_TRUE(waitUntil([&] { return w.TesterField->text() == "x"; }, 10s))
            << w.TesterField->text().toStdString();
        EXPECT_TRUE(waitUntil([&] { return !helpShown(); }, 5s));
        EXPECT_EQ(w.TabPanel1->currentIndex(), 2);
        closeWindow();
    }
    TomewiseGlobals::Tomewise.reset();
    help::setViewerMaker(nullptr);
}
