// Keyboard and screen-reader reach of the main window: the page keys as the
// window system delivers them, in the test's window and in the real program
// on an X server, and the names a screen reader reads for the text areas.
#include "tests/support/MainWindowFixture.h"

#include "tests/support/DeviceFixtures.h"
#include "tests/support/XServer.h"

#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QWindow>

// Input as the window system delivers it (the entry QtTest uses, exported by QtGui).
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text = QString(), bool autorep = false, ushort count = 1);

using namespace std::chrono_literals;
using testsupport::waitUntil;

namespace {

void pressKey(QWidget& window, int key, Qt::KeyboardModifiers mods)
{
    qt_handleKeyEvent(window.windowHandle(), QEvent::KeyPress, key, mods);
    qt_handleKeyEvent(window.windowHandle(), QEvent::KeyRelease, key, mods);
    QApplication::processEvents();
}

// The value a preferences file holds for key (its lines alternate key, value).
QString prefValue(const QByteArray& prefs, const QString& key)
{
    const QStringList lines = QString::fromUtf8(prefs).split('\n');
    for (int i = 0; i + 1 < lines.size(); i += 2)
        if (lines[i] == key)
            return lines[i + 1];
    return {};
}

}  // namespace

using ReachTest = MainWindowTest;

// Each focused field of each page keeps the page keys; Ctrl+Shift+Tab arrives
// as Backtab with Ctrl+Shift. X11's and Wayland's key maps offer that press
// to shortcuts as Ctrl+Shift+Tab (or Ctrl+Backtab), which the offscreen
// platform has no key map to do: Tab with Ctrl+Shift stands for that here.
TEST_F(ReachTest, CtrlTabAndCtrlShiftTabTurnThePagesFromEveryField)
{
    Window1& w = openReady();
    Globals::m_FirmwareStatus = "Main";
    w.show();
    QApplication::setActiveWindow(&w);
    w.activateWindow();
    ASSERT_TRUE(waitUntil([&w] { return QApplication::activeWindow() == &w; }, 5s));
    struct Field {
        int page;
        QWidget* widget;
    };
    const Field fields[] = {{0, w.RefreshPortButton},    {1, w.FolderPath},  {1, w.StatusField},
                            {1, w.GetRevButton},         {2, w.TesterField}, {2, w.TesterTermField},
                            {2, w.CommandMacroButton[5]}};
    struct Press {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        int step;
    };
    const Press presses[] = {
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, 1},
        {"Ctrl+Shift+Tab as Backtab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
        {"Ctrl+Shift+Tab as an X11 key map offers it", Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, -1},
    };
    for (const Field& f : fields)
        for (const Press& p : presses) {
            SCOPED_TRACE(f.widget->objectName().toStdString() + ", " + p.name);
            showPage(f.page);
            f.widget->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), f.widget);
            pressKey(w, p.key, p.mods);
            EXPECT_EQ(w.TabPanel1->currentIndex(), (f.page + p.step + 3) % 3);
        }
    // The page keys typed nothing into the fields.
    EXPECT_EQ(w.FolderPath->text(), Globals::m_FolderPath);
    EXPECT_TRUE(w.TesterField->text().isEmpty());
}

// The real program on an X server, typed at with xdotool: the keys pass the
// X key map as a user's do. Ctrl+Tab, Ctrl+Tab (to the tester field), then
// Ctrl+Shift+Tab from it, and Ctrl+Q; the page saved at closing shows what
// the keys did (a dead Ctrl+Shift+Tab leaves page 2, a dead Ctrl+Tab page 2
// too, both dead page 0).
TEST_F(ReachTest, ThePageKeysTurnThePagesOfTheRealProgramOnAnXServer)
{
    for (const char* tool : {"Xvfb", "xdotool"})
        if (!testsupport::haveTool(tool))
            GTEST_SKIP() << tool << " missing";
    const QString program = testsupport::binaryDir() + "/bin/qm27dt-utility";
    ASSERT_TRUE(QFile::exists(program)) << program.toStdString();
    testsupport::SimulatedModule module;
    ASSERT_TRUE(module.started);
    testsupport::XServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "no X server started";
    writePrefs("First\n1\nTab\n0\nPortName\n" + module.path().toUtf8() + "\n");

    QProcess app;
    app.setProcessEnvironment(x.environment());
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(program, {});
    ASSERT_TRUE(app.waitForStarted());
    // The title names the line speed once the opening has sensed the module.
    // A window that goes away while xdotool looks through the windows (the
    // opening makes and ends some, and a busy machine stretches it) ends the
    // search with BadWindow: such a search looked at nothing, and runs again.
    std::optional<QByteArray> window;
    QElapsedTimer searching;
    searching.start();
    do
        window = x.xdotool({"search", "--sync", "--onlyvisible", "--name", "QM27DT Utility.* at 9600 bps"});
    while (!(window.has_value() && !window->isEmpty()) && searching.elapsed() < 60000);
    ASSERT_TRUE(window.has_value() && !window->isEmpty());
    const QByteArray id = window->split('\n').first();
    EXPECT_TRUE(x.xdotool({"windowfocus", "--sync", id}).has_value());
    EXPECT_TRUE(x.xdotool({"key", "--delay", "100", "ctrl+Tab", "ctrl+Tab", "ctrl+shift+Tab"}).has_value());
    EXPECT_TRUE(x.xdotool({"key", "ctrl+q"}).has_value());
    const bool ended = app.waitForFinished(30000);
    if (!ended) {
        app.kill();
        app.waitForFinished();
    }
    ASSERT_TRUE(ended) << "Ctrl+Q did not end the program";
    EXPECT_EQ(prefValue(readPrefs(), "Tab"), "1") << readPrefs().toStdString();
}

// A screen reader names the folder field, the activity log, the tester field
// and the terminal by the text a sighted user reads beside them.
TEST_F(ReachTest, TheTextAreasCarryTheNamesShownBesideThem)
{
    Window1& w = openReady();
    struct Named {
        QWidget* widget;
        QString shown;
    };
    const Named named[] = {
        {w.FolderPath, w.findChild<QLabel*>("StaticText21")->text()},
        {w.StatusField, w.findChild<QLabel*>("StaticText23")->text()},
        {w.TesterField, w.findChild<QLabel*>("StaticText19")->text()},
        {w.TesterTermField, w.TabPanel1->tabText(2)},
    };
    const QStringList expected = {"Local folder for firmware files:", "Activity Log",
                                  "Enter QM27DT command followed by Return or Enter:", "Command Tester"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(named[i].widget->objectName().toStdString());
        EXPECT_EQ(named[i].shown, expected[i]);
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(named[i].widget);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->text(QAccessible::Name), expected[i]);
    }
}
