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

namespace {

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
    App::setEngineMaker([&] {
        order << "engine:start";
        TomewiseGlobals::Tomewise = std::make_unique<TomewiseEngine>();
        order << "engine:stored";
    });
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
    EXPECT_EQ(order, (QStringList{"engine:start", "engine:stored"}));
    first->close();
    QApplication::processEvents();
    TomewiseGlobals::Tomewise.reset();
}

// The content area cannot be lower than 590 although the form is drawn for
// 570, so at the smallest size the controls locked top and bottom are 20 taller.
TEST_F(MainWindowTest, FormControlsStandWhereTheFormPutsThem)
{
    Window1& w = open();
    w.resize(1, 1);
    QApplication::processEvents();
    ASSERT_EQ(w.centralWidget()->size(), QSize(600, 590));
    struct Case {
        const char* name;
        QRect rect;
    };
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
    EXPECT_EQ(w.CommandMacroButton[15]->text(), "Macro 16");
    EXPECT_EQ(w.MCUinstalledText->text(), "??.??");
    EXPECT_EQ(w.MCUinstalledText->font().pixelSize(), 12);
    EXPECT_FALSE(w.DisplayStatus->isVisible());
    EXPECT_EQ(w.StatusField->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(MainWindowTest, FormLocksFollowAResize)
{
    Window1& w = open();
    w.resize(1, 1);
    QApplication::processEvents();
    const QSize small = w.size();
    w.resize(small.width() + 100, small.height() + 50);
    QApplication::processEvents();
    ASSERT_EQ(w.centralWidget()->size(), QSize(700, 640));
    struct Case {
        const char* name;
        QRect rect;
    };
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
    MenuBar1::setHandler([&](const QString& name) {
        seen << name;
        if (name == "ViewTrace")
            Globals::m_TraceMode = !Globals::m_TraceMode;
        return true;
    });
    QWidget a, b;
    QMenuBar* barA = MenuBar1::build(&a);
    QMenuBar* barB = MenuBar1::build(&b);
    const QStringList menus = {barA->actions()[0]->text(), barA->actions()[1]->text(), barA->actions()[2]->text()};
    EXPECT_EQ(menus, (QStringList{"&File", "&View", "&Help"}));
    Globals::m_TraceMode = false;
    MenuBar1::findAction(barA, "ViewTrace")->trigger();
    EXPECT_EQ(seen, QStringList{"ViewTrace"});
    EXPECT_TRUE(MenuBar1::findAction(barB, "ViewTrace")->isChecked());
    EXPECT_EQ(MenuBar1::findAction(barA, "FileQuit")->shortcut(), QKeySequence("Ctrl+Q"));
    EXPECT_EQ(MenuBar1::findAction(barA, "HelpQM27DTUtilHelp")->text(), "QM27DTUtility &Help");
    MenuBar1::findAction(barB, "BrowserHelp")->trigger();
    EXPECT_EQ(seen.last(), "BrowserHelp");
    MenuBar1::setHandler(nullptr);
    Globals::m_TraceMode = false;
}
