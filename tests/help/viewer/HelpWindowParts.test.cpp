// The help window's history, navigation bar, index, search, tabs, splitter
// and list tools, driven through the real window on a small book.

#include "HelpViewerTestSupport.h"

#include "help/engine/HelpIndex.h"
#include "help/engine/HelpPictures.h"
#include "help/engine/HelpSearch.h"
#include "help/engine/TomewiseGlobals.h"
#include "help/viewer/HelpCanvas.h"
#include "help/viewer/HtmlView.h"
#include "help/viewer/RowList.h"
#include "help/viewer/TomewiseViewer.h"
#include "platform/Effects.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QTextBlock>
#include <QToolButton>

using helptest::settledAll;

namespace {

using testsupport::writeFile;

// Both arguments go in as they are, without escaping, so they have to be valid HTML already. The
// title also becomes the heading.
QByteArray page(const char* title, const char* body)
{
    return QByteArray("<html><head><title>") + title + "</title></head><body><h1>" + title + "</h1><p>" + body +
           "</p></body></html>";
}

// Takes the place of the window's caution dialogs, so a test never waits for someone to dismiss
// one. Explanations pile up in order until a test clears them, and the first argument of caution
// is dropped.
class RecordingDialogs : public TomewiseGlobals::HelpDialogs {
public:
    void caution(const QString&, const QString& explanation) override { explanations << explanation; }
    QStringList explanations;
};

// The position is in w's own coordinates. buttons is the state after the event, as Qt defines it:
// LeftButton for a press or during a drag, NoButton for a release.
void sendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The default point lies inside even the smallest button. The events go directly to w, whatever
// may cover it on screen.
void click(QWidget* w, QPoint at = QPoint(2, 2))
{
    sendMouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton);
    sendMouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton);
    settledAll();
}

// The text matters for line edits, which insert the event's text and not its key code.
void key(QWidget* w, int k, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
    settledAll();
}

// Works for letters and digits, whose Qt key codes equal their upper-case character codes: "v" is
// sent as the code of "V", which is Qt::Key_V, with "v" as its text.
void type(QWidget* w, const QString& text)
{
    for (const QChar c : text)
        key(w, c.toUpper().unicode(), QString(c));
}

// Draws the widget anew at each call, so it shows the state at that moment. The coordinates are
// those of the image, the same as the widget's at a device pixel ratio of 1.
QColor pixel(QWidget* w, int x, int y) { return w->grab().toImage().pixelColor(x, y); }

// Each test starts with a freshly written book and a window showing pages/a.htm, so its history
// begins as "a,S". The dialogs, colours and book files have to be in place before open(), which
// builds the window from them.
class HelpWindowParts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Beeps and message boxes can only be counted if the recording effects are installed. With
        // any other kind the cast gives null, the assertion ends SetUp, and GoogleTest skips the
        // test body.
        m_effects = dynamic_cast<platform::RecordingEffects*>(platform::installedEffects());
        ASSERT_NE(m_effects, nullptr);
        // The pictures from the sources, so the looks compared are drawn without a resources build.
        help::setFolder(testsupport::sourceDir() + "/resources");
        m_effects->messages.clear();
        m_effects->beeps = 0;
        TomewiseGlobals::setHelpDialogs(&m_dialogs);
        // These give the light shade 205 and the dark shade 88 that the pixel checks expect.
        TomewiseViewer::setBevelColours(QColor(255, 255, 255), QColor(128, 128, 128));
        m_book = testsupport::freshFolder("window-book");
        writeFile(m_book + "/QM27DTUtility.htm", page("Home", "Welcome"));
        for (const char* p : {"a", "b", "c", "d"})
            writeFile(m_book + "/pages/" + p + ".htm", page(p, "plain text"));
        writeFile(m_book + "/pages/volt.htm",
                  "<html><head><title>Volt</title></head><body><p>Volt meter <a href=\"volt.htm\">volt</a></p>"
                  "</body></html>");
        writeFile(m_book + "/twtoc.xml", R"(<helpbook>
  <page name="Home" source="QM27DTUtility.htm"/>
  <chapter name="Pages">
    <page name="Page A" source="pages/a.htm"/>
    <page name="Page B" source="pages/b.htm"/>
    <page name="Page C" source="pages/c.htm" key="gamma"/>
  </chapter>
  <chapter name="Nested"><chapter name="Deeper"><chapter name="Deepest">
    <page name="Page D" source="pages/d.htm"/>
  </chapter></chapter></chapter>
  <page name="Measuring" source="pages/volt.htm"/>
</helpbook>)");
        QByteArray index = "<helpindex>\n<topic name=\"Zebra\" source=\"pages/a.htm\"/>\n";
        // The rows this makes: Zebra is 0, Filler 0 to Filler 29 are 1 to 30, Abort is 31, about
        // is 32, and Filler 30 to Filler 59 are 33 to 62, 63 in all. The type-ahead test relies on
        // these positions, and on enough rows after 32 for that row to scroll to the top.
        for (int i = 0; i < 60; ++i) {
            index += "<topic name=\"Filler " + QByteArray::number(i) + "\" source=\"pages/b.htm\"/>\n";
            if (i == 29)
                index +=
                    "<topic name=\"Abort\" source=\"pages/c.htm\"/>\n<topic name=\"about\" source=\"pages/d.htm\"/>\n";
        }
        index += "</helpindex>\n";
        writeFile(m_book + "/twindex.xml", index);
        open();
    }

    void TearDown() override
    {
        // TearDown runs even when SetUp stopped early, so there may be no window yet. The QPointer
        // is null as well if a window has already been deleted.
        if (m_viewer)
            m_viewer->close();
        QApplication::processEvents();
        TomewiseViewer::setBevelColours(QColor(), QColor());
        // m_dialogs belongs to the fixture and is destroyed with it, so the global pointer must
        // not outlast this test.
        TomewiseGlobals::setHelpDialogs(nullptr);
    }

    // Replaces the current window with a new one on the same book. Any reference a test took to
    // the earlier window must not be used after this call.
    void open(bool printButton = false)
    {
        if (m_viewer)
            m_viewer->close();
        m_viewer = new TomewiseViewer;
        HelpSettings s;
        s.UseFullTextSearch = true;
        s.ShowSearchHighlights = true;
        s.ShowPrintButton = printButton;
        s.FontName = "Arial";
        s.AltFont = "Helvetica";
        s.FontSize = 11;
        s.HelpFolder = m_book;
        s.HomePage = m_book + "/QM27DTUtility.htm";
        m_viewer->takeSettings(s);
        m_viewer->CustomizeHelp();
        // A failed assertion returns from this function only. As the last call in SetUp it still
        // keeps the test body from running, but a test that calls open() itself would go on.
        ASSERT_FALSE(m_viewer->StartError()) << m_dialogs.explanations.join('\n').toStdString();
        m_viewer->Show();
        // Makes the first real history entry, the "a" in expectations such as "c,b,a,S".
        m_viewer->OpenPage(m_book + "/pages/a.htm");
        settledAll();
    }

    QString file(const char* p) const { return m_book + "/pages/" + p + ".htm"; }
    QString shown() const { return m_viewer->HelpView->currentFile(); }
    void visit(const char* p)
    {
        m_viewer->LoadHelpFile(file(p), true, false, QString());
        settledAll();
    }

    // Writes the history newest first as base file names. The entry without a file is the sentinel
    // and appears as "S" at the end: visiting b and c after the first page gives "c,b,a,S".
    QString history() const
    {
        QStringList names;
        for (const auto& e : m_viewer->History.entries())
            names << (e.file.isEmpty() ? QStringLiteral("S") : QFileInfo(e.file).completeBaseName());
        return names.join(u',');
    }

    platform::RecordingEffects* m_effects = nullptr;
    RecordingDialogs m_dialogs;
    QString m_book;
    QPointer<TomewiseViewer> m_viewer;
};

}  // namespace

TEST_F(HelpWindowParts, BackNextAndHomeStepThroughTheHistory)
{
    TomewiseViewer& v = *m_viewer;
    // The first page: Back, Next and the pop-up do nothing.
    click(v.BtnBack);
    click(v.BtnHistory);
    EXPECT_EQ(v.TWHistoryMenu(), nullptr);
    EXPECT_EQ(shown(), file("a"));
    visit("b");
    visit("c");
    EXPECT_EQ(history(), "c,b,a,S");
    click(v.BtnBack);
    EXPECT_EQ(shown(), file("b"));
    click(v.BtnBack);
    EXPECT_EQ(shown(), file("a"));
    EXPECT_FALSE(v.IsBackHistory);
    click(v.BtnBack);  // at the oldest entry: nothing
    // The entries are c, b, a and the sentinel, so 2 is the index of a. Back stops there and never
    // steps onto the sentinel at 3.
    EXPECT_EQ(v.HistoryNum, 2);
    click(v.BtnNext);
    EXPECT_EQ(shown(), file("b"));
    visit("d");  // a visit after Back keeps the Next side
    // The visit began at b, index 1, and d was inserted at that index. The newer c stays in front
    // of it, which is why Next leads from d to c.
    EXPECT_EQ(history(), "c,d,b,a,S");
    click(v.BtnNext);
    EXPECT_EQ(shown(), file("c"));
    click(v.BtnHome);
    EXPECT_EQ(shown(), m_book + "/QM27DTUtility.htm");
    // Next had reached index 0, so the home page goes in front of everything.
    EXPECT_EQ(history(), "QM27DTUtility,c,d,b,a,S");
    // Titles come from the contents.
    EXPECT_EQ(v.History.entries()[0].title, "Home");
    // The page's own HTML title is "c"; "Page C" is its name in twtoc.xml.
    EXPECT_EQ(v.History.entries()[1].title, "Page C");
}

TEST_F(HelpWindowParts, HistoryPopUpListsTheEntriesAndReopensOne)
{
    TomewiseViewer& v = *m_viewer;
    visit("b");
    visit("c");
    click(v.BtnBack);
    click(v.BtnHistory);
    QMenu* menu = v.TWHistoryMenu();
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    // The star marks the checked entry, which is the page being shown. The sentinel has no line in
    // the menu.
    for (QAction* a : menu->actions())
        titles << a->text() + (a->isChecked() ? "*" : "");
    EXPECT_EQ(titles, (QStringList{"Page C", "Page B*", "Page A"}));
    menu->actions().last()->trigger();
    settledAll();
    EXPECT_EQ(shown(), file("a"));
    // Reopening an entry counts as a new visit and does not move to the old one: the current page
    // was b at index 1, so a second "a" is inserted there and the older one stays.
    EXPECT_EQ(history(), "c,a,b,a,S");
    menu->close();
}

TEST_F(HelpWindowParts, NavigationButtonsShowTheHistoryStateAndHoverRings)
{
    TomewiseViewer& v = *m_viewer;
    const QColor ring = v.LightShade;
    EXPECT_EQ(ring, QColor(205, 205, 205));
    EXPECT_EQ(v.DarkShade, QColor(88, 88, 88));
    EXPECT_EQ(pixel(v.TopNavBar, 0, 10), QColor(88, 88, 88));
    EXPECT_EQ(pixel(v.TopNavBar, 50, 10), QColor(128, 128, 128));
    auto enter = [](QWidget* w) {
        QEnterEvent e(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(w, &e);
    };
    auto leave = [](QWidget* w) {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    };
    // On the first page Back draws no ring; Home always does.
    const QImage historyOff = v.BtnHistory->grab().toImage();
    // The corner pixel is part of the ring when one is drawn; otherwise it has the bar's face
    // colour, 128.
    enter(v.BtnBack);
    EXPECT_EQ(pixel(v.BtnBack, 0, 0), QColor(128, 128, 128));
    leave(v.BtnBack);
    enter(v.BtnHome);
    EXPECT_EQ(pixel(v.BtnHome, 0, 0), ring);
    leave(v.BtnHome);
    EXPECT_EQ(pixel(v.BtnHome, 0, 0), QColor(128, 128, 128));
    // After a visit Back rings; a click repaints it without the ring.
    visit("b");
    EXPECT_NE(v.BtnHistory->grab().toImage(), historyOff);
    enter(v.BtnBack);
    EXPECT_EQ(pixel(v.BtnBack, 0, 0), ring);
    click(v.BtnBack);
    EXPECT_EQ(pixel(v.BtnBack, 0, 0), QColor(128, 128, 128));
    // Back reached the oldest page and Next is on: History stays active.
    EXPECT_TRUE(v.IsNextHistory);
    EXPECT_NE(v.BtnHistory->grab().toImage(), historyOff);
    // Print is neither shown nor painted unless switched on.
    EXPECT_FALSE(v.BtnPrint->isVisible());
    // This closes the window v refers to, so the checks that follow have to go through m_viewer.
    open(true);
    EXPECT_TRUE(m_viewer->BtnPrint->isVisible());
    EXPECT_TRUE(m_viewer->BtnPrint->isEnabled());
}

TEST_F(HelpWindowParts, IndexTypeAheadScrollsWithoutSelecting)
{
    TomewiseViewer& v = *m_viewer;
    click(v.BtnIndex);
    ASSERT_EQ(v.IndexList->ListCount(), 63);
    EXPECT_EQ(v.IndexList->List(0), "Zebra");  // file order
    // Finds the row at the top of the visible part by its position, since scrolling changes
    // neither the selection nor the row numbers.
    auto topRow = [&] { return v.IndexList->rowOf(v.IndexList->itemAt(QPoint(5, 5))); };
    struct Step {
        QString field;
        int top;
    };
    // The steps build on each other. "ab" brings up Abort and "ABOU" brings up about, whatever the
    // case. "zz" begins no topic, not even Zebra, so the list stays at 32 from the step before; an
    // empty field returns to the top, and "f" goes to Filler 0.
    for (const Step& s : {Step{"ab", 31}, Step{"ABOU", 32}, Step{"zz", 32}, Step{"", 0}, Step{"f", 1}}) {
        v.IndexField->setText(s.field);
        EXPECT_EQ(topRow(), s.top) << s.field.toStdString();
        EXPECT_EQ(v.IndexList->ListIndex(), -1);
    }
    EXPECT_EQ(shown(), file("a"));
    // Choosing a topic opens it with a history entry.
    v.IndexList->setListIndex(31);
    // Setting the index is enough to open an index topic; no click is sent. Row 31 is Abort, whose
    // source is pages/c.htm.
    settledAll();
    EXPECT_EQ(shown(), file("c"));
    EXPECT_EQ(history(), "c,a,S");
}

TEST_F(HelpWindowParts, ReturnSearchesAndEnterDoesNot)
{
    TomewiseViewer& v = *m_viewer;
    click(v.BtnSearch);
    type(v.SearchField, "volt");
    // The keypad's Enter carries the same text as Return, so the field has to tell them apart by
    // key code.
    key(v.SearchField, Qt::Key_Enter, "\r");
    EXPECT_EQ(v.SearchList->ListCount(), 0);
    key(v.SearchField, Qt::Key_Return, "\r");
    ASSERT_EQ(v.SearchList->ListCount(), 1);
    EXPECT_EQ(v.SearchList->List(0), "Measuring");
    EXPECT_EQ(v.SearchList->ListIndex(), -1);
    // The searched text is left selected, so typing again replaces it.
    EXPECT_EQ(v.SearchField->selectedText(), "volt");
    EXPECT_EQ(shown(), file("a"));  // a search opens nothing by itself

    // Choosing the result shows the page with its hits marked.
    v.SearchList->setListIndex(0);
    settledAll();
    EXPECT_EQ(shown(), file("volt"));
    int marked = 0;
    // A fragment is a run of text in one format, so a marked hit stands as a fragment of its own
    // with its own background. The hits are displayed in capitals, hence "VOLT".
    for (QTextBlock b = v.HelpView->document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().text().contains("VOLT")) {
                EXPECT_EQ(it.fragment().charFormat().background().color(), QColor(0xff, 0xff, 0x66));
                ++marked;
            }
        }
    }
    // The body has the word twice, in "Volt meter" and in the link's text. The title and the
    // link's target are not counted.
    EXPECT_EQ(marked, 2);
}

TEST_F(HelpWindowParts, SearchMessagesInTheirOrder)
{
    TomewiseViewer& v = *m_viewer;
    click(v.BtnSearch);
    struct Case {
        QString text;
        QStringList dialogs;
        QStringList boxes;
        int beeps;
        QString status;
        int rows;
    };
    // The cases share one window, so each also shows that the last result is replaced: "gamma"
    // clears the message left by "nowhere", and "<b>" empties the list that "gamma" filled.
    // "gamma" is found only through the key of Page C in the contents. "<b>" and "a{2}" are taken
    // as plain text, not as markup or a pattern, and simply match nothing.
    const Case cases[] = {
        {"  ", {help::kBlankSearchText}, {}, 1, "", 0},
        // The credits come in a box with the question icon.
        {"ToMeWiSe Credits", {}, {"questionbox:Tomewise 4.0\n\nThe help viewer of the QM27DT Utility."}, 1, "", 0},
        {"nowhere", {}, {}, 1, help::kNoMatchesText, 0},
        {"gamma", {}, {}, 0, "", 1},  // a key
        {"<b>", {}, {}, 1, help::kNoMatchesText, 0},
        {"a{2}", {}, {}, 1, help::kNoMatchesText, 0},
    };
    for (const Case& c : cases) {
        m_dialogs.explanations.clear();
        m_effects->events.clear();
        m_effects->beeps = 0;
        v.SearchField->setText(c.text);
        click(v.SearchBtn, QPoint(5, 5));
        EXPECT_EQ(m_dialogs.explanations, c.dialogs) << c.text.toStdString();
        QStringList boxes = m_effects->events;
        // The effects list a beep among their events as well as counting it. It is taken out here
        // so that only message boxes are compared, and checked by its count below.
        boxes.removeAll("beep");
        EXPECT_EQ(boxes, c.boxes) << c.text.toStdString();
        EXPECT_EQ(m_effects->beeps, c.beeps) << c.text.toStdString();
        EXPECT_EQ(v.StatusLabel->text(), c.status) << c.text.toStdString();
        EXPECT_EQ(v.SearchList->ListCount(), c.rows) << c.text.toStdString();
    }
    EXPECT_TRUE(m_effects->opened.isEmpty());
    // A change of page clears the status line.
    v.SearchField->setText("nowhere");
    click(v.SearchBtn, QPoint(5, 5));
    click(v.BtnIndex);
    EXPECT_EQ(v.StatusLabel->text(), "");
}

TEST_F(HelpWindowParts, TabsShowTheirToolsAndLooks)
{
    TomewiseViewer& v = *m_viewer;
    EXPECT_TRUE(v.BtnCollapse->isVisible());
    click(v.BtnIndex);
    EXPECT_EQ(v.HelpTabs->currentIndex(), 1);
    EXPECT_FALSE(v.BtnCollapse->isVisible());
    EXPECT_FALSE(v.BtnExpand->isEnabled());
    // The unselected tabs are filled with the light shade, with a bottom edge.
    EXPECT_EQ(pixel(v.BtnContents, 20, 20), QColor(205, 205, 205));
    // The button is 32 high, so y = 31 is its last row, where the edge is drawn.
    EXPECT_EQ(pixel(v.BtnContents, 20, 31), QColor(88, 88, 88));
    EXPECT_NE(pixel(v.BtnIndex, 20, 20), QColor(205, 205, 205));
    click(v.BtnContents);
    EXPECT_TRUE(v.BtnCollapse->isVisible());
    EXPECT_TRUE(v.BtnExpand->isEnabled());
}

TEST_F(HelpWindowParts, SplitterDragsWithinItsLimits)
{
    TomewiseViewer& v = *m_viewer;
    QWidget* c = v.content();
    ASSERT_EQ(c->size(), QSize(700, 400));
    sendMouse(c, QEvent::MouseMove, {235, 60}, Qt::NoButton);
    EXPECT_EQ(c->cursor().shape(), Qt::SizeHorCursor);
    sendMouse(c, QEvent::MouseMove, {235, 40}, Qt::NoButton);
    EXPECT_EQ(c->cursor().shape(), Qt::ArrowCursor);

    // The pointer moves to y = 10, above the zone where a drag can begin. Once the splitter is
    // held, only x matters.
    auto drag = [&](QPoint from, int toX) {
        sendMouse(c, QEvent::MouseButtonPress, from, Qt::LeftButton);
        sendMouse(c, QEvent::MouseMove, {toX, 10}, Qt::LeftButton);
        sendMouse(c, QEvent::MouseButtonRelease, {toX, 10}, Qt::NoButton);
    };
    drag({235, 100}, 400);
    // The edges follow the pointer's x and not the distance dragged. At 400 the list is 401 wide
    // and HelpView starts at 410, although the press was at 235 and the pointer moved only 165.
    EXPECT_EQ(v.HelpList->width(), 401);
    EXPECT_EQ(v.IndexList->width(), 401);
    EXPECT_EQ(v.HelpTabs->width(), 402);
    EXPECT_EQ(v.SearchField->width(), 360);
    EXPECT_EQ(v.SearchBtn->mapTo(c, QPoint(0, 0)).x(), 370);
    EXPECT_EQ(v.IndexField->width(), 395);
    EXPECT_EQ(v.VertGrabber->x(), 403);
    EXPECT_EQ(v.HelpView->geometry(), QRect(410, 0, 290, 370));
    EXPECT_EQ(v.TopNavSpacer->width(), 410);
    EXPECT_EQ(v.TopNavBar->width(), 302);
    EXPECT_EQ(v.StatusLabel->x(), 413);
    EXPECT_EQ(v.StatusLabel->width(), 271);
    // With HelpView at 410 the zone begins 9 pixels to its left, so 401 is in it and 400 is not.
    // The later presses at 405 and 485 are chosen to fall inside the zone as it stands then.
    EXPECT_TRUE(v.IsCursorGrabbing(401, 100));
    EXPECT_FALSE(v.IsCursorGrabbing(400, 100));

    drag({405, 100}, 2000);  // the right limit leaves the page 210 wide
    // 700 - 210 = 490, however far the pointer goes.
    EXPECT_EQ(v.HelpView->geometry(), QRect(490, 0, 210, 370));
    drag({100, 100}, 300);  // a press outside the zone moves nothing
    EXPECT_EQ(v.HelpView->x(), 490);
    drag({485, 100}, 10);
    EXPECT_EQ(v.HelpView->x(), 240);
    // After a drag the label ends 16 pixels before the right edge: 700 - 243 - 16 = 441. The first
    // drag gave 700 - 413 - 16 = 271 in the same way.
    EXPECT_EQ(v.StatusLabel->width(), 441);

    // At the smallest width the split stays at the left limit.
    v.resize(400, 200 + (v.height() - c->height()));
    QApplication::processEvents();
    ASSERT_EQ(c->width(), 400);
    // At this width the right limit would be 400 - 210 = 190, to the left of the left limit of
    // 240. The left limit wins, so the page gets less than 210.
    drag({235, 100}, 300);
    EXPECT_EQ(v.HelpList->width(), 231);
    EXPECT_EQ(v.HelpView->geometry().left(), 240);
    EXPECT_EQ(v.HelpView->width(), 160);
    EXPECT_EQ(v.TopNavBar->width(), 132);
}

TEST_F(HelpWindowParts, ListToolsStepSizeAndOpenEveryChapter)
{
    TomewiseViewer& v = *m_viewer;
    auto size = [&] { return v.StatusLabel->font().pixelSize(); };
    ASSERT_EQ(size(), 11);
    // More clicks than there are sizes. Six steps up from 11 would pass 16, and nine down from
    // there would pass 9, so both limits are reached and held.
    for (int i = 0; i < 6; ++i)
        click(v.BtnLarger);
    EXPECT_EQ(size(), 16);
    for (QWidget* w :
         std::initializer_list<QWidget*>{v.HelpList, v.IndexList, v.SearchList, v.IndexField, v.SearchField})
        EXPECT_EQ(w->font().pixelSize(), 16);
    for (int i = 0; i < 9; ++i)
        click(v.BtnSmaller);
    EXPECT_EQ(size(), 9);

    // Contents: Home, Pages (open, holding A), Nested, Measuring; A is selected.
    const int rows = v.HelpList->ListCount();
    // Before this there are seven rows, because showing Page A has opened Pages and listed its
    // three pages. Expanding adds the three levels under Nested, and collapsing leaves the four
    // top entries.
    click(v.BtnExpand);
    EXPECT_EQ(v.HelpList->ListCount(), rows + 3);  // Deeper, Deepest and Page D
    QStringList names;
    for (int r = 0; r < v.HelpList->ListCount(); ++r)
        names << v.HelpList->List(r);
    EXPECT_TRUE(names.contains("Page D"));
    click(v.BtnCollapse);
    EXPECT_EQ(v.HelpList->ListCount(), 4);

    // Down with nothing selected takes the first row and opens its page.
    v.HelpList->setListIndex(-1);
    settledAll();
    click(v.BtnUp);
    EXPECT_EQ(v.HelpList->ListIndex(), -1);
    click(v.BtnDown);
    EXPECT_EQ(v.HelpList->ListIndex(), 0);
    EXPECT_EQ(shown(), m_book + "/QM27DTUtility.htm");
    click(v.BtnDown);  // a chapter: selected, nothing opens
    EXPECT_EQ(v.HelpList->ListIndex(), 1);
    EXPECT_EQ(shown(), m_book + "/QM27DTUtility.htm");
    click(v.BtnIndex);
    // The click must not reach the contents from another tab. The count is taken after going back,
    // when an expanded list would have more than its four rows.
    click(v.BtnExpand);  // only on the contents page
    click(v.BtnContents);
    EXPECT_EQ(v.HelpList->ListCount(), 4);
}

TEST_F(HelpWindowParts, AnUnreadableIndexKeepsTheWindowFromStarting)
{
    struct Case {
        const char* what;
        // A null array and an empty one differ: null leaves the file out, while an empty array
        // would write an empty file.
        QByteArray index;  // null: no file
        QStringList explanations;
    };
    const Case cases[] = {
        {"missing", QByteArray(), {help::kIndexMissingText}},
        {"malformed", "<helpindex><topic></helpindex>", {help::kIndexInvalidText}},
    };
    for (const Case& c : cases) {
        // SetUp wrote a valid index, which would otherwise still be there for the "missing" case.
        QFile::remove(m_book + "/twindex.xml");
        if (!c.index.isNull())
            writeFile(m_book + "/twindex.xml", c.index);
        m_dialogs.explanations.clear();
        // A second window beside the fixture's own, and it is never shown: the error is known once
        // CustomizeHelp returns. The pointer is not used after close().
        auto* v = new TomewiseViewer;
        HelpSettings s;
        s.HelpFolder = m_book;
        s.FontSize = 11;
        v->takeSettings(s);
        v->CustomizeHelp();
        EXPECT_TRUE(v->StartError()) << c.what;
        // Comparing the whole list also makes sure the user is told once, with no second message
        // following the first.
        EXPECT_EQ(m_dialogs.explanations, c.explanations) << c.what;
        v->close();
    }
}
