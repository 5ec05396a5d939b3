/*
 * Checks the geometry, looks, tool tips and closing of the help window. The windows here are given
 * no settings and no book, so what is measured is the state the constructor leaves. Controls are
 * found by object name and their rectangles are converted to the content area's coordinates,
 * however deeply they are nested. Sizes are meant for the content area as well, so the menu bar's
 * height is added whenever the whole window is sized. The remembered frame and the bevel colours
 * are static and outlive a window, so the tests set them to known values before reading what
 * depends on them.
 */
#include "HelpViewerTestSupport.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QStackedWidget>
#include <QToolButton>

using namespace helptest;

namespace {

struct Place {
    const char* name;
    QRect rect;  // in the content area's coordinates
};

// A name that is not found gives an empty rectangle. No expected place is empty, so a renamed
// control appears as a failed comparison and not as a crash.
QRect inContent(TomewiseViewer& w, const char* name)
{
    auto* c = w.findChild<QWidget*>(name);
    if (!c)
        return {};
    return QRect(c->mapTo(w.content(), QPoint(0, 0)), c->size());
}

// The form's places, in window coordinates, as the help window's layout gives them.
const Place kForm[] = {
    {"TopNavSpacer", {0, 0, 240, 4}},     {"TopNavBar", {108, 4, 132, 32}},   {"BtnBack", {117, 5, 21, 27}},
    {"BtnNext", {138, 5, 21, 27}},        {"BtnHome", {175, 5, 27, 27}},      {"BtnPrint", {203, 5, 27, 27}},
    {"BtnHistory", {159, 18, 15, 14}},    {"HelpTabs", {-1, 44, 232, 331}},   {"SearchField", {5, 44, 190, 22}},
    {"HelpList", {-1, 44, 231, 326}},     {"SearchList", {-1, 72, 231, 298}}, {"SearchBtn", {200, 44, 30, 22}},
    {"IndexField", {5, 44, 225, 22}},     {"IndexList", {-1, 72, 231, 298}},  {"VertGrabber", {233, 200, 3, 24}},
    {"StatusLabel", {243, 375, 442, 20}}, {"HelpView", {240, 0, 460, 370}},   {"BtnContents", {0, 4, 37, 32}},
    {"BtnIndex", {36, 4, 37, 32}},        {"BtnSearch", {72, 4, 37, 32}},     {"BtnSmaller", {53, 376, 16, 18}},
    {"BtnLarger", {69, 376, 17, 18}},     {"BtnUp", {10, 376, 16, 18}},       {"BtnDown", {26, 376, 17, 18}},
    {"BtnCollapse", {96, 376, 16, 18}},   {"BtnExpand", {112, 376, 17, 18}},
};

void resizeContent(TomewiseViewer& w, QSize size)
{
    w.resize(size.width(), size.height() + w.menuBar()->sizeHint().height());
    // Accepts the size asked for or that size raised to the 400 x 200 minimum. The result of the
    // wait is not used, so a size that is never reached shows up in the caller's comparisons.
    waitUntil([&] { return w.content()->size() == size || w.content()->size() == size.expandedTo({400, 200}); });
}

}  // namespace

TEST_F(HelpWindowTest, ANewWindowIsHiddenTitledHelpWithEveryControlInItsPlace)
{
    TomewiseViewer w;
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), "Help");
    EXPECT_EQ(w.content()->size(), QSize(700, 400));
    EXPECT_NE(w.menuBar(), nullptr);
    EXPECT_EQ(w.HelpTabs->currentIndex(), 0);
    // The window is never shown in this test, so isVisible() would be false for every control.
    // isVisibleTo(&w) asks whether the control would appear if the window did.
    EXPECT_FALSE(w.BtnPrint->isVisibleTo(&w));
    EXPECT_FALSE(w.BtnPrint->isEnabled());
    EXPECT_TRUE(w.BtnCollapse->isVisibleTo(&w) && w.BtnCollapse->isEnabled());
    EXPECT_TRUE(w.BtnExpand->isVisibleTo(&w) && w.BtnExpand->isEnabled());
    EXPECT_TRUE(w.StatusLabel->text().isEmpty());
    EXPECT_EQ(w.StatusLabel->palette().color(QPalette::WindowText), QColor(0x66, 0x66, 0x66));
    for (QWidget* t : std::initializer_list<QWidget*>{w.SearchField, w.HelpList, w.SearchList, w.IndexField,
                                                      w.IndexList, w.StatusLabel})
        EXPECT_EQ(t->font().pixelSize(), 11) << t->objectName().toStdString();
    // The history starts with its sentinel alone.
    EXPECT_EQ(w.HistoryNum, 0);
    ASSERT_EQ(w.History.entries().size(), 1);
    EXPECT_TRUE(w.History.entries()[0].file.isEmpty() && w.History.entries()[0].title.isEmpty());
    EXPECT_FALSE(w.IsBackHistory || w.IsNextHistory || w.IsTWLink);
    // A hidden control keeps its geometry, so the place of BtnPrint is checked along with the
    // others.
    for (const Place& p : kForm)
        EXPECT_EQ(inContent(w, p.name), p.rect) << p.name;
    // The navigation buttons lie in the bar; the page controls in their pages.
    EXPECT_EQ(w.BtnBack->parentWidget(), w.TopNavBar);
    EXPECT_EQ(w.SearchBtn->parentWidget(), w.HelpTabs->widget(2));
    EXPECT_EQ(w.IndexList->parentWidget(), w.HelpTabs->widget(1));
    EXPECT_EQ(w.HelpList->parentWidget(), w.HelpTabs->widget(0));
}

// Apart from Print's, these texts are also the accessible names by which the keyboard tests find
// the buttons.
TEST_F(HelpWindowTest, ControlsCarryTheirHelpTags)
{
    TomewiseViewer w;
    const std::pair<QWidget*, const char*> tags[] = {
        {w.BtnBack, "Go Back in the History"},
        {w.BtnNext, "Go Forward in the History"},
        {w.BtnHome, "Go to the Home Page"},
        {w.BtnPrint, "Print the Selected Page"},
        {w.BtnHistory, "History List"},
        {w.SearchBtn, "Find"},
        {w.BtnContents, "Contents"},
        {w.BtnIndex, "Index"},
        {w.BtnSearch, "Search"},
        {w.BtnSmaller, "Make List Text Smaller"},
        {w.BtnLarger, "Make List Text Bigger"},
        {w.BtnUp, "Select the Previous Topic"},
        {w.BtnDown, "Select the Next Topic"},
        {w.BtnCollapse, "Collapse Contents List"},
        {w.BtnExpand, "Expand Contents List"},
    };
    for (const auto& [widget, tag] : tags)
        EXPECT_EQ(widget->toolTip(), tag) << widget->objectName().toStdString();
    for (QWidget* none : std::initializer_list<QWidget*>{w.TopNavBar, w.HelpList, w.StatusLabel, w.HelpView})
        EXPECT_TRUE(none->toolTip().isEmpty());
}

TEST_F(HelpWindowTest, ResizingMovesTheLockedEdgesAndStopsAtTheMinimum)
{
    TomewiseViewer w;
    w.show();
    ASSERT_TRUE(waitUntil([&] { return w.content()->size() == QSize(700, 400); }));

    resizeContent(w, {400, 200});
    // The content has lost 300 in width and 200 in height. HelpView gives up both, from 460 x 370
    // to 160 x 170, while the left pane keeps its width and loses only height: HelpList goes from
    // 326 to 126. The bottom row moves up with the edge, from 376 to 176, and the grabber stays at
    // half the height, from 200 to 100.
    const Place small[] = {
        {"HelpView", {240, 0, 160, 170}},   {"HelpTabs", {-1, 44, 232, 131}},  {"HelpList", {-1, 44, 231, 126}},
        {"IndexList", {-1, 72, 231, 98}},   {"SearchList", {-1, 72, 231, 98}}, {"StatusLabel", {243, 175, 142, 20}},
        {"BtnUp", {10, 176, 16, 18}},       {"BtnExpand", {112, 176, 17, 18}}, {"SearchBtn", {200, 44, 30, 22}},
        {"VertGrabber", {233, 100, 3, 24}}, {"TopNavBar", {108, 4, 132, 32}},
    };
    for (const Place& p : small)
        EXPECT_EQ(inContent(w, p.name), p.rect) << p.name;

    // The 250 gained over the original 700 go to the page side alone: 460 + 250 = 710 for HelpView
    // and 442 + 250 = 692 for the status label.
    resizeContent(w, {950, 400});
    EXPECT_EQ(inContent(w, "HelpView"), QRect(240, 0, 710, 370));
    EXPECT_EQ(inContent(w, "StatusLabel"), QRect(243, 375, 692, 20));
    EXPECT_EQ(inContent(w, "HelpList"), QRect(-1, 44, 231, 326));
    EXPECT_EQ(inContent(w, "VertGrabber").top(), 200);

    // Not below 400 x 200.
    w.resize(100, 50);
    QApplication::processEvents();
    EXPECT_GE(w.content()->width(), 400);
    EXPECT_GE(w.content()->height(), 200);
}

TEST_F(HelpWindowTest, CtrlWClosesAndTheFrameIsRememberedAtEveryDeactivationAndClose)
{
    const struct {
        Qt::KeyboardModifiers mods;
        bool closes;
    } keys[] = {{Qt::ControlModifier, true},
                {Qt::ControlModifier | Qt::ShiftModifier, true},
                {Qt::NoModifier, false},
                {Qt::AltModifier, false}};
    for (const auto& k : keys) {
        // A QPointer turns null when its object is deleted, which is how the test sees that the
        // key closed the window. The window is on the heap because that closing deletes it.
        QPointer<TomewiseViewer> w = new TomewiseViewer;
        w->show();
        ASSERT_TRUE(waitUntil([&] { return w->isVisible(); }));
        // Reset for each key, since a window closed earlier in the loop leaves 700 here.
        // Afterwards 700 can only come from this window, and -1 means nothing was stored.
        TomewiseGlobals::TWHelpWidth = -1;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_W, k.mods, "w");
        // Sent to a child and not to the window, so the shortcut has to work while a list has the
        // keyboard.
        QApplication::sendEvent(w->HelpList, &press);
        flush();
        EXPECT_EQ(w.isNull(), k.closes) << int(k.mods);
        EXPECT_EQ(TomewiseGlobals::TWHelpWidth, k.closes ? 700 : -1);
        if (w)
            w->close();
        flush();
    }

    TomewiseViewer w;
    w.setGeometry(123, 77, 520, 300 + w.menuBar()->sizeHint().height());
    w.show();
    ASSERT_TRUE(waitUntil([&] { return w.content()->size() == QSize(520, 300); }));
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&w, &deactivate);
    // The size remembered is that of the content area, 300 high without the menu bar, while left
    // and top are the window's. They are compared with geometry() and not with 123 and 77, as the
    // window system may place the window elsewhere.
    EXPECT_EQ(TomewiseGlobals::TWHelpWidth, 520);
    EXPECT_EQ(TomewiseGlobals::TWHelpHeight, 300);
    EXPECT_EQ(TomewiseGlobals::TWHelpLeft, w.geometry().left());
    EXPECT_EQ(TomewiseGlobals::TWHelpTop, w.geometry().top());
}

TEST_F(HelpWindowTest, ShadesComeFromTheBevelColours)
{
    // Each channel is lowered by 50 and stops at 0: 120 gives 70, and 20 and 49 both give 0.
    const struct {
        QColor light, lightShade;
    } lights[] = {{{255, 255, 255}, {205, 205, 205}}, {{50, 120, 60}, {0, 70, 10}}, {{20, 255, 49}, {0, 205, 0}}};
    for (const auto& c : lights)
        EXPECT_EQ(TomewiseViewer::lightShadeOf(c.light), c.lightShade) << c.light.name().toStdString();
    // Each channel is lowered by 40, so 128 gives 88 and 40 gives 0. There is no stop at 0 for
    // single channels here: one channel of 39 leaves the whole colour unchanged.
    const struct {
        QColor dark, darkShade;
    } darks[] = {{{128, 128, 128}, {88, 88, 88}}, {{40, 40, 40}, {0, 0, 0}}, {{39, 200, 200}, {39, 200, 200}}};
    for (const auto& c : darks)
        EXPECT_EQ(TomewiseViewer::darkShadeOf(c.dark), c.darkShade) << c.dark.name().toStdString();

    // Set before the window is built, because its shades are read straight after construction.
    TomewiseViewer::setBevelColours(QColor(255, 255, 255), QColor(128, 128, 128));
    TomewiseViewer w;
    EXPECT_EQ(w.LightShade, QColor(205, 205, 205));
    EXPECT_EQ(w.DarkShade, QColor(88, 88, 88));
    // The bar's left edge is the dark shade, its face the dark bevel colour.
    const QImage bar = w.TopNavBar->grab().toImage();
    EXPECT_EQ(bar.pixelColor(0, 10), QColor(88, 88, 88));
    // The grab includes the buttons in the bar. The History button begins at (51, 14) within it,
    // so this point lies above it on the bare face.
    EXPECT_EQ(bar.pixelColor(60, 2), QColor(128, 128, 128));
    // The colours are static; without this, later tests would inherit the fixed ones.
    TomewiseViewer::setBevelColours(QColor(), QColor());
}
