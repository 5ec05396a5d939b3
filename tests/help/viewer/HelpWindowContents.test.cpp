/*
 * Drives the contents list of a help window opened on a small book: opening and closing chapters,
 * clicking rows, and finding the page being shown among them. Each test writes its files into the
 * book folder before calling run(folder), then acts on HelpList and reads back the listed rows,
 * the current file or the page's text. Row numbers are positions among the rows listed at that
 * moment, so they shift with each chapter opened or closed above them. "Sibling", for example, is
 * row 2 while Outer is closed and row 4 once it is open.
 */
#include "HelpViewerTestSupport.h"

#include <QMouseEvent>

using namespace helptest;

TEST_F(HelpWindowTest, ChaptersOpenAndCloseWithTheirChildrenListedOnDemand)
{
    writeSmallBook();
    TomewiseViewer* w = run(folder);
    ASSERT_NE(w, nullptr);
    RowList* list = w->HelpList;
    ASSERT_EQ(rows(list), (QStringList{"Start", "Outer", "Sibling"}));
    // cacheKey tells icons apart without comparing pixels. The equality checked after closing
    // holds only if the row gets the same icon back, not a newly built copy of it.
    const qint64 closedIcon = list->itemAtRow(1)->icon(0).cacheKey();

    list->setExpanded(1, true);
    EXPECT_EQ(rows(list), (QStringList{"Start", "Outer", "Inner", "Shallow", "Sibling"}));
    // Inner and Shallow are counted, but not Deep: a chapter that is still closed adds nothing for
    // its own children.
    EXPECT_EQ(w->RowsAdded, 2);
    EXPECT_NE(list->itemAtRow(1)->icon(0).cacheKey(), closedIcon);
    // The path counts siblings by element name, starting from 1. Shallow is the second child of
    // Outer but its first page, so it ends in page[1] and not page[2].
    EXPECT_EQ(list->Cell(2, 1), "helpbook/chapter[1]/chapter[1]");
    EXPECT_EQ(list->Cell(2, 2), "chapter");
    EXPECT_EQ(list->Cell(3, 1), "helpbook/chapter[1]/page[1]");
    EXPECT_EQ(list->Cell(3, 3), "pages/shallow.htm");
    EXPECT_FALSE(list->Expanded(2));

    list->setExpanded(2, true);
    EXPECT_EQ(rows(list), (QStringList{"Start", "Outer", "Inner", "Deep", "Shallow", "Sibling"}));
    EXPECT_EQ(list->Cell(3, 1), "helpbook/chapter[1]/chapter[1]/page[1]");
    // Closing drops every depth; reopening lists the children again, closed.
    list->setExpanded(1, false);
    EXPECT_EQ(rows(list), (QStringList{"Start", "Outer", "Sibling"}));
    EXPECT_EQ(list->itemAtRow(1)->icon(0).cacheKey(), closedIcon);
    list->setExpanded(1, true);
    EXPECT_EQ(rows(list), (QStringList{"Start", "Outer", "Inner", "Shallow", "Sibling"}));

    // A double click toggles the selected row; with none selected nothing happens.
    list->clearSelection();
    w->HelpList_DoubleClick();
    settledAll();
    EXPECT_EQ(list->ListCount(), 5);
    // Row 4 is Sibling. Its page Other is listed below it, making six rows, and the second double
    // click on the same row takes it away again.
    list->setListIndex(4);
    settledAll();
    w->HelpList_DoubleClick();
    settledAll();
    EXPECT_EQ(rows(list), (QStringList{"Start", "Outer", "Inner", "Shallow", "Sibling", "Other"}));
    list->setListIndex(4);
    settledAll();
    w->HelpList_DoubleClick();
    settledAll();
    EXPECT_EQ(list->ListCount(), 5);
    // A page row is no chapter: a double click neither opens it nor gives it a book.
    const qint64 pageIcon = list->itemAtRow(3)->icon(0).cacheKey();
    list->setListIndex(3);
    settledAll();
    w->HelpList_DoubleClick();
    settledAll();
    EXPECT_EQ(list->ListCount(), 5);
    // Opens and closes the item itself, past the double-click handler, so the icon has to stay the
    // page's even when the tree widget is told to expand it.
    list->itemAtRow(3)->setExpanded(true);
    list->itemAtRow(3)->setExpanded(false);
    EXPECT_EQ(list->itemAtRow(3)->icon(0).cacheKey(), pageIcon);

    // A click on a chapter opens nothing; on a page opens it and leaves the chapters as they are.
    const QString shown = w->HelpView->currentFile();
    list->setListIndex(2);
    settledAll();
    w->HelpList_CellClick(2);
    settledAll();
    EXPECT_EQ(w->HelpView->currentFile(), shown);
    list->setListIndex(3);
    settledAll();
    w->HelpList_CellClick(3);
    settledAll();
    EXPECT_TRUE(w->HelpView->currentFile().endsWith("pages/shallow.htm"));
    EXPECT_EQ(rows(list), (QStringList{"Start", "Outer", "Inner", "Shallow", "Sibling"}));
}

TEST_F(HelpWindowTest, TheFirstClickOnAListWithNothingSelectedOpensItsPage)
{
    writeSmallBook();
    TomewiseViewer* w = run(folder);
    ASSERT_NE(w, nullptr);
    w->HelpList->clearSelection();
    w->show();
    ASSERT_TRUE(waitUntil([&] { return w->HelpList->isVisible(); }));
    // A real click on the row "Start", the list's own selection first.
    const QRect r = w->HelpList->visualItemRect(w->HelpList->itemAtRow(0));
    // The window already shows the start page. With the view emptied first, the text found below
    // can only have come from the click.
    w->HelpView->clear();
    QMouseEvent press(QEvent::MouseButtonPress, r.center(), w->HelpList->viewport()->mapToGlobal(r.center()),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, r.center(), w->HelpList->viewport()->mapToGlobal(r.center()),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // An item view takes its mouse events on the viewport, and visualItemRect gives viewport
    // coordinates, so both events go there and not to the list itself.
    QApplication::sendEvent(w->HelpList->viewport(), &press);
    QApplication::sendEvent(w->HelpList->viewport(), &release);
    EXPECT_EQ(w->HelpList->ListIndex(), 0);
    EXPECT_TRUE(w->HelpView->toPlainText().contains("Start page"));
}

TEST_F(HelpWindowTest, ShowingAPageRevealsItInTheContents)
{
    writeSmallBook();
    // Replaces the small book's contents with entries that are hard to look up: "outer" differs
    // from "Outer" only in case, "A/B" and "C/D" contain the slash that separates the steps of a
    // row's path, and one source is percent-encoded.
    writeFile(folder + "/twtoc.xml", R"(<helpbook>
  <page name="Start" source="QM27DTUtility.htm"/>
  <chapter name="Outer">
    <chapter name="Inner"><page name="Deep" source="pages/deep.htm"/></chapter>
    <page name="Shallow" source="pages/shallow.htm"/>
  </chapter>
  <chapter name="Sibling"><page name="Other" source="pages/other.htm"/></chapter>
  <chapter name="outer"><page name="Twin" source="pages/twin.htm"/></chapter>
  <chapter name="A/B"><page name="C/D" source="pages/slash.htm"/></chapter>
  <page name="Spaced" source="pages/two%20words.htm"/>
</helpbook>)");
    for (const char* p : {"pages/twin.htm", "pages/slash.htm", "pages/two words.htm", "pages/unlisted.htm"})
        writeFile(folder + "/" + p, page("x", QByteArray("<p>") + p + "</p>"));
    TomewiseViewer* w = run(folder);
    ASSERT_NE(w, nullptr);
    const struct {
        const char* page;
        QStringList rows;
        const char* selected;  // nullptr: no row selected
    } cases[] = {
        {"QM27DTUtility.htm", {"Start", "Outer", "Sibling", "outer", "A/B", "Spaced"}, "Start"},
        {"pages/deep.htm", {"Start", "Outer", "Inner", "Deep", "Shallow", "Sibling", "outer", "A/B", "Spaced"}, "Deep"},
        {"pages/other.htm", {"Start", "Outer", "Sibling", "Other", "outer", "A/B", "Spaced"}, "Other"},
        // The first chapter of that name is opened, and the page is not among its children.
        {"pages/twin.htm", {"Start", "Outer", "Inner", "Shallow", "Sibling", "outer", "A/B", "Spaced"}, nullptr},
        {"pages/slash.htm", {"Start", "Outer", "Sibling", "outer", "A/B", "C/D", "Spaced"}, "C/D"},
        // Written with "%20", the source is not the file's path: not revealed.
        {"pages/two words.htm", {"Start", "Outer", "Sibling", "outer", "A/B", "Spaced"}, nullptr},
        {"pages/unlisted.htm", {"Start", "Outer", "Sibling", "outer", "A/B", "Spaced"}, nullptr},
    };
    // The cases share one window, so their rows also show that ListTOC closes what the case before
    // it had opened: Outer, open for deep.htm, is closed again for other.htm.
    for (const auto& c : cases) {
        w->ListTOC(folder + "/" + c.page);
        EXPECT_EQ(rows(w->HelpList), c.rows) << c.page;
        const int sel = w->HelpList->ListIndex();
        EXPECT_EQ(sel < 0 ? QString() : w->HelpList->List(sel), c.selected ? QString(c.selected) : QString()) << c.page;
    }
}
