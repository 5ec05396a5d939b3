// The main window's form: start order, control geometry and locks, pages,
// and the menu bar's dispatch and check marks.
#include "tests/support/MainWindowFixture.h"

#include "core/App.h"
#include "core/Globals.h"
#include "core/MenuBar1.h"
#include "help/engine/TomewiseEngine.h"
#include "ui/main/Window1.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QWindow>

// Key presses as the window system delivers them, shortcuts and mnemonics
// included (the entry QtTest uses, exported by QtGui).
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text = QString(), bool autorep = false, ushort count = 1);

namespace {

// One press and release of key in window, as a keyboard gives it.
void typeKey(QWidget& window, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    // The window must have been shown before: windowHandle() is null until Qt has created the
    // native window.
    QWindow* handle = window.windowHandle();
    // While a menu is open Qt passes the key on to the popup, so callers can name the main window
    // for the menu's letters too.
    qt_handleKeyEvent(handle, QEvent::KeyPress, key, mods, text);
    qt_handleKeyEvent(handle, QEvent::KeyRelease, key, mods, text);
    QApplication::processEvents();
}

// Object name of the popup on top, or a null string when none is open, so a menu that failed to
// open shows up as a failed comparison and not as a crash.
QString openMenu()
{
    QWidget* popup = QApplication::activePopupWidget();
    return popup ? popup->objectName() : QString();
}

// Closes popups from the top down, since closing one can leave another active beneath it. Does
// nothing when none is open.
void closeMenus()
{
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    QApplication::processEvents();
}

// Looks the control up by object name at any depth. The rectangle is relative to the control's own
// parent, not to the window. An unknown name gives an empty QRect, which matches no row of the
// tables below.
QRect geometryOf(Window1& w, const char* name)
{
    auto* c = w.findChild<QWidget*>(name);
    return c ? c->geometry() : QRect();
}

}  // namespace

TEST_F(MainWindowTest, FormStartOrderRunsTheOpeningOnceInsideTheEngine)
{
    QStringList order;
    Window1::wireHelpEngine();
    // The maker stands in for the program's own and notes when it starts and when the engine is
    // stored. It holds references to locals of this test, so it has to be unset before the test
    // returns.
    App::setEngineMaker([&] {
        order << "engine:start";
        TomewiseGlobals::Tomewise = std::make_unique<TomewiseEngine>();
        order << "engine:stored";
    });
    // The opening must create the window itself; one left by an earlier test would make the order
    // below meaningless.
    ASSERT_EQ(Window1::existing(), nullptr);
    App::instance().Event_Open();
    App::setEngineMaker(nullptr);
    ASSERT_NE(Window1::existing(), nullptr);
    // The help folder was set before the window existed, from the executable's place.
    EXPECT_TRUE(Globals::appHelpFolder.endsWith("/Resources/Help"));
    EXPECT_EQ(TomewiseGlobals::Tomewise->HelpFolder, Globals::appHelpFolder);
    Window1* first = &Window1::instance();
    EXPECT_EQ(first, Window1::existing());  // the default-window step finds the same window
    EXPECT_FALSE(first->mStartup);          // its opening ran to its end
    // The whole list is compared, so a second run of the maker would show as four entries instead
    // of two.
    EXPECT_EQ(order, (QStringList{"engine:start", "engine:stored"}));
    first->close();
    QApplication::processEvents();
    // The engine is held in a global and would otherwise outlive this test.
    TomewiseGlobals::Tomewise.reset();
}

// The content area cannot be lower than 590 although the form is drawn for
// 570, so at the smallest size the controls locked top and bottom are 20 taller.
TEST_F(MainWindowTest, FormControlsStandWhereTheFormPutsThem)
{
    Window1& w = open();
    // A size below the minimum is raised to the minimum, which brings the content area to 600 by
    // 590 without the test knowing the menu bar's height.
    w.resize(1, 1);
    QApplication::processEvents();
    // Every rectangle below assumes this size, so the test stops here if it differs.
    ASSERT_EQ(w.centralWidget()->size(), QSize(600, 590));
    struct Case {
        const char* name;
        QRect rect;
    };
    // Three macro buttons pin down a grid of four columns, about 141 apart, and rows 32 apart.
    // Button 6 is row 1, column 2: y = 98 + 32 = 130, x = 305. Button 15 is row 3, column 3: y =
    // 98 + 96 = 194, x = 446.
    const Case cases[] = {
        {"TabPanel1", {8, -3, 583, 560}},
        {"SerialPortMenu", {89, 119, 182, 20}},
        {"TestCommunicationsButton", {296, 166, 160, 20}},
        {"FolderPath", {35, 89, 525, 22}},
        {"SendQM27DTButton", {352, 245, 210, 20}},
        {"StatusField", {34, 315, 532, 225}},
        {"TesterTermField", {15, 233, 568, 307}},
        {"CommandMacroButton0", {22, 98, 130, 20}},
        {"CommandMacroButton15", {446, 194, 130, 20}},
        {"CommandMacroButton6", {305, 130, 130, 20}},
        {"DisplayStatus", {8, 569, 549, 18}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(geometryOf(w, c.name), c.rect) << c.name;
    // The array counts from 0 and the captions from 1.
    EXPECT_EQ(w.CommandMacroButton[15]->text(), "Macro 16");
    EXPECT_EQ(w.MCUinstalledText->text(), "??.??");
    EXPECT_EQ(w.MCUinstalledText->font().pixelSize(), 12);
    // The control has its place in the table above even while it is hidden.
    EXPECT_FALSE(w.DisplayStatus->isVisible());
    EXPECT_EQ(w.StatusField->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(MainWindowTest, FormLocksFollowAResize)
{
    Window1& w = open();
    w.resize(1, 1);
    QApplication::processEvents();
    // Growing from the measured minimum gives 600 + 100 by 590 + 50 for the content area, whatever
    // the menu bar takes.
    const QSize small = w.size();
    w.resize(small.width() + 100, small.height() + 50);
    QApplication::processEvents();
    ASSERT_EQ(w.centralWidget()->size(), QSize(700, 640));
    struct Case {
        const char* name;
        QRect rect;
    };
    // Compared with the smallest size, a control locked on opposite sides stretches: StatusField
    // goes from 532 by 225 to 632 by 275. One locked to the bottom alone moves: DisplayStatus goes
    // from y 569 to 619 at the same size. SendQM27DTButton does neither.
    const Case cases[] = {
        {"TabPanel1", {8, -3, 683, 610}},     {"GroupBox2", {27, 46, 646, 78}},
        {"FolderPath", {35, 89, 625, 22}},    {"StatusField", {34, 315, 632, 275}},
        {"TesterField", {15, 61, 668, 25}},   {"TesterTermField", {15, 233, 668, 357}},
        {"DisplayStatus", {8, 619, 549, 18}}, {"SendQM27DTButton", {352, 245, 210, 20}},
        {"Label1", {49, 260, 500, 103}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(geometryOf(w, c.name), c.rect) << c.name;
}

TEST_F(MainWindowTest, FormOnlyTheSelectedPageShows)
{
    Window1& w = Window1::instance();
    w.show();
    // isVisible() also needs every ancestor to be visible, so a button's answer tells whether its
    // page is the one showing.
    EXPECT_EQ(w.TabPanel1->currentIndex(), 0);
    EXPECT_TRUE(w.RefreshPortButton->isVisible());
    EXPECT_FALSE(w.SendQM27DTButton->isVisible());
    w.TabPanel1->setCurrentIndex(1);
    EXPECT_FALSE(w.RefreshPortButton->isVisible());
    EXPECT_TRUE(w.SendQM27DTButton->isVisible());
    EXPECT_FALSE(w.PortField->isVisible());
    w.TabPanel1->setCurrentIndex(2);
    EXPECT_TRUE(w.CommandMacroButton[3]->isVisible());
    EXPECT_EQ(Globals::m_TabPanel, 2);
    w.close();
    QApplication::processEvents();
}

TEST(MenuBar1, DispatchesByNameAndKeepsCheckMarksInStep)
{
    QStringList seen;
    // Plays the program's part: it flips the global that the check mark of ViewTrace reflects.
    MenuBar1::setHandler([&](const QString& name) {
        seen << name;
        if (name == "ViewTrace")
            Globals::m_TraceMode = !Globals::m_TraceMode;
        return true;
    });
    // Two bars, so that an item triggered in one can be seen to update the mark in the other.
    QWidget a, b;
    QMenuBar* barA = MenuBar1::build(&a);
    QMenuBar* barB = MenuBar1::build(&b);
    const QStringList menus = {barA->actions()[0]->text(), barA->actions()[1]->text(), barA->actions()[2]->text()};
    EXPECT_EQ(menus, (QStringList{"&File", "&View", "&Help"}));
    Globals::m_TraceMode = false;
    MenuBar1::findAction(barA, "ViewTrace")->trigger();
    // One entry only: bringing the other bar's mark into step must not dispatch the command again.
    EXPECT_EQ(seen, QStringList{"ViewTrace"});
    EXPECT_TRUE(MenuBar1::findAction(barB, "ViewTrace")->isChecked());
    EXPECT_EQ(MenuBar1::findAction(barA, "FileQuit")->shortcut(), QKeySequence("Ctrl+Q"));
    EXPECT_EQ(MenuBar1::findAction(barA, "HelpQM27DTUtilHelp")->text(), "QM27DTUtility &Help");
    MenuBar1::findAction(barB, "BrowserHelp")->trigger();
    EXPECT_EQ(seen.last(), "BrowserHelp");
    // The handler is shared by all bars and refers to the local list, so it goes before the list
    // does. The trace flag, left true by the single trigger, is put back as well.
    MenuBar1::setHandler(nullptr);
    Globals::m_TraceMode = false;
}

TEST_F(MainWindowTest, EveryMenuItemAndPageIsReachableFromTheKeyboard)
{
    Window1& w = openReady();
    w.show();
    QApplication::setActiveWindow(&w);
    w.activateWindow();
    // Shortcuts and mnemonics are matched for the active window, and activation may arrive later,
    // hence the wait before any key.
    ASSERT_TRUE(testsupport::waitUntil([&w] { return QApplication::activeWindow() == &w; }, std::chrono::seconds(5)));
    QStringList dispatched;
    // Records the name and reports it handled, without carrying out the command.
    MenuBar1::setHandler([&dispatched](const QString& name) {
        dispatched << name;
        return true;
    });
    struct Item {
        Qt::Key menuKey;
        const char* menu;
        Qt::Key itemKey;
        const char* item;
    };
    const Item items[] = {
        {Qt::Key_V, "ViewMenu", Qt::Key_T, "ViewTrace"},
        {Qt::Key_V, "ViewMenu", Qt::Key_V, "ViewVerboseLogging"},
        {Qt::Key_H, "HelpMenu", Qt::Key_H, "HelpQM27DTUtilHelp"},
        {Qt::Key_H, "HelpMenu", Qt::Key_R, "HelpReleaseNotes"},
        {Qt::Key_H, "HelpMenu", Qt::Key_A, "HelpAboutQM27DTUtil"},
        {Qt::Key_H, "HelpMenu", Qt::Key_B, "BrowserHelp"},
    };
    for (const Item& i : items) {
        SCOPED_TRACE(i.item);
        typeKey(w, i.menuKey, Qt::AltModifier);
        EXPECT_EQ(openMenu(), i.menu);
        // The menu matches its mnemonic against the typed text, so the key comes with its letter:
        // Key_T gives "T", sent as "t".
        typeKey(w, i.itemKey, Qt::NoModifier, QKeySequence(i.itemKey).toString().toLower());
        // value() gives an empty string when nothing was dispatched, where last() would be invalid
        // on an empty list.
        EXPECT_EQ(dispatched.value(dispatched.size() - 1), i.item);
        // Also clears a menu left open by a failed row, so that it cannot swallow the next row's
        // keys.
        closeMenus();
    }
    // Alt alone and F10 open the first menu; Alt+F opens it too.
    typeKey(w, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(openMenu(), "FileMenu");
    closeMenus();
    typeKey(w, Qt::Key_F10);
    EXPECT_EQ(openMenu(), "FileMenu");
    closeMenus();

    // Ctrl+Tab and Ctrl+Shift+Tab go round the pages.
    w.TabPanel1->setCurrentIndex(0);
    // The key starts at a control inside the page and has to find its way up to the tab widget.
    w.RefreshPortButton->setFocus();
    typeKey(w, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(w.TabPanel1->currentIndex(), 1);
    typeKey(w, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(w.TabPanel1->currentIndex(), 2);
    typeKey(w, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(w.TabPanel1->currentIndex(), 0);
    // Qt reports Shift+Tab as Key_Backtab. From page 0 it wraps round to page 2.
    typeKey(w, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.TabPanel1->currentIndex(), 2);

    // Return presses the focused button.
    w.TesterTermField->setPlainText("reply");
    w.ClearTextButton->setFocus();
    typeKey(w, Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_TRUE(w.TesterTermField->toPlainText().isEmpty());

    // Alt+H in the folder field opens Help and types nothing.
    w.TabPanel1->setCurrentIndex(1);
    w.FolderPath->setFocus();
    const QString folder = w.FolderPath->text();
    // The text "h" is sent along on purpose: a field that ignored Alt would insert it, and the
    // comparison with the saved folder would fail.
    typeKey(w, Qt::Key_H, Qt::AltModifier, "h");
    EXPECT_EQ(openMenu(), "HelpMenu");
    closeMenus();
    EXPECT_EQ(w.FolderPath->text(), folder);

    // Alt+F, then Q: the window closes.
    typeKey(w, Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(openMenu(), "FileMenu");
    typeKey(w, Qt::Key_Q, Qt::NoModifier, "q");
    QApplication::processEvents();
    // The recording handler is still set and closes nothing, so the close does not depend on it.
    // From here on w must not be used.
    EXPECT_EQ(Window1::existing(), nullptr);
    MenuBar1::setHandler(nullptr);
}
