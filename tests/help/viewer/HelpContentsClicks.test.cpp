// Plain clicks in the shipped book's contents, arrows and texts as a user
// makes them: the row clicked is the page shown, and a chapter opened by its
// arrow lists its own pages.
#include "HelpViewerTestSupport.h"

#include <QMouseEvent>

using namespace helptest;

namespace {

// The search goes through all levels, so it also finds pages inside closed chapters. If several
// rows share the name the first one wins, and null means there is none.
QTreeWidgetItem* rowNamed(RowList* list, const QString& name)
{
    const QList<QTreeWidgetItem*> found = list->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// The point is in viewport coordinates, the same ones visualItemRect uses.
void click(RowList* list, QPoint at)
{
    const QPoint global = list->viewport()->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // On release the button that changed is the left one, but the set still held down is empty, as
    // Qt reports a real click.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &press);
    QApplication::sendEvent(list->viewport(), &release);
    // Work the click has queued must finish before a caller looks at the selection or the page.
    QApplication::processEvents();
    settledAll();
}

// "Getting started" clicks the row's text; "> Firmware" clicks its arrow.
void clickRow(RowList* list, const QString& what)
{
    const bool arrow = what.startsWith("> ");
    QTreeWidgetItem* item = rowNamed(list, arrow ? what.mid(2) : what);
    // A failed ASSERT leaves this helper only, not the test that called it, so the caller goes on
    // to its own checks.
    ASSERT_NE(item, nullptr) << what.toStdString();
    // Scrolling has to come before the rectangle is taken, because the rectangle moves with the
    // scroll position and a click outside the viewport would miss the row.
    list->scrollToItem(item);
    // With a row starting at x 40 and an indentation of 20, the arrow is clicked at 40 - 10 = 30,
    // halfway into the last indentation step.
    const QRect r = list->visualItemRect(item);
    // The arrow stands in the indentation left of the row's text.
    click(list, arrow ? QPoint(r.left() - list->indentation() / 2, r.center().y()) : r.center());
}

}  // namespace

TEST_F(HelpWindowTest, TheRowClickedInTheShippedContentsIsThePageShown)
{
    TomewiseViewer* w = run(testsupport::sourceDir() + "/resources/Help");
    ASSERT_NE(w, nullptr);
    RowList* list = w->HelpList;
    // Rectangles and clicks mean nothing until the list is on screen.
    ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));

    // The order matters: after Menus is shown, two chapters above it are opened, which pushes the
    // later rows down. Preferences must then still open its own page, so a row matched to a page
    // by an outdated position would be caught.
    const QStringList sequence{"> Settings and menus", "Menus",      "> Getting started", "> Firmware",
                               "Checking versions",    "Preferences"};
    for (const QString& what : sequence) {
        clickRow(list, what);
        // An arrow click opens a chapter without choosing a page, so there is nothing to compare.
        if (what.startsWith("> "))
            continue;
        // Each page clicked is the row selected and the page shown.
        const QString source = rowNamed(list, what) ? RowList::itemCell(rowNamed(list, what), 3) : QString();
        // The expected file is read from cell 3 of the clicked row, so the test follows the
        // contents and keeps no list of its own. A wrong selection stops the test here, since
        // later clicks would build on it.
        ASSERT_EQ(list->List(list->ListIndex()), what);
        EXPECT_TRUE(w->HelpView->currentFile().endsWith("/" + source))
            << what.toStdString() << " shows " << w->HelpView->currentFile().toStdString();
    }
    EXPECT_TRUE(w->HelpView->currentFile().endsWith("/pages/preferences.htm"));
    // The three opened chapters show their pages in contents order, and nothing that was opened
    // earlier has closed again.
    EXPECT_EQ(rows(list), (QStringList{"Welcome", "Getting started", "The first start", "Connecting the module",
                                       "Firmware", "Checking versions", "The firmware folder", "Copying new firmware",
                                       "Sending firmware", "Command Tester", "Settings and menus", "Preferences",
                                       "Menus", "Using help", "Troubleshooting"}));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join("\n").toStdString();
}

TEST_F(HelpWindowTest, AChapterOpenedByItsArrowListsItsOwnPages)
{
    TomewiseViewer* w = run(testsupport::sourceDir() + "/resources/Help");
    ASSERT_NE(w, nullptr);
    RowList* list = w->HelpList;
    ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));

    for (const QString& what : QStringList{"Troubleshooting", "> Getting started", "The first start", "> Firmware"})
        clickRow(list, what);
    // Opening Firmware by its arrow came last, and the page shown is still the one clicked before
    // it.
    EXPECT_TRUE(w->HelpView->currentFile().endsWith("/pages/first-start.htm"));
    QTreeWidgetItem* firmware = rowNamed(list, "Firmware");
    ASSERT_NE(firmware, nullptr);
    EXPECT_TRUE(firmware->isExpanded());
    // These are the four rows from "Checking versions" to "Sending firmware" in the list below.
    EXPECT_EQ(firmware->childCount(), 4);
    // Settings and menus was not opened in this test, so Preferences, Menus and Using help must be
    // absent.
    EXPECT_EQ(rows(list), (QStringList{"Welcome", "Getting started", "The first start", "Connecting the module",
                                       "Firmware", "Checking versions", "The firmware folder", "Copying new firmware",
                                       "Sending firmware", "Command Tester", "Settings and menus", "Troubleshooting"}));
    // Its pages open from their rows.
    clickRow(list, "Sending firmware");
    EXPECT_TRUE(w->HelpView->currentFile().endsWith("/pages/send-firmware.htm"));
}

TEST_F(HelpWindowTest, ExpandAllAndCollapseAllLeaveRowsThatOpenWhatIsClicked)
{
    TomewiseViewer* w = run(testsupport::sourceDir() + "/resources/Help");
    ASSERT_NE(w, nullptr);
    RowList* list = w->HelpList;
    ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
    // The rows before anything is opened, kept to compare with the list after collapsing.
    const QStringList top = rows(list);
    // Row 0 is Welcome and row 1 is Getting started, a chapter that is still closed. The cache key
    // identifies the icon, so equal keys later mean the same closed picture is back.
    const qint64 closedIcon = list->itemAtRow(1)->icon(0).cacheKey();

    clickRow(list, "Troubleshooting");
    // The button's handler is called directly and not through a mouse event, and flush() then lets
    // the effects arrive before the count is taken.
    w->BtnExpand->onMouseDown(QPoint(2, 2));
    flush();
    // With every chapter open there are 19 rows: the 15 listed in the first test plus 4 in what
    // was left closed there.
    EXPECT_EQ(list->ListCount(), 19);
    clickRow(list, "Using help");
    EXPECT_TRUE(w->HelpView->currentFile().endsWith("/pages/help-window.htm"));

    // A selected page inside a chapter goes with it; a selected chapter row stays selected.
    w->BtnCollapse->onMouseDown(QPoint(2, 2));
    flush();
    EXPECT_EQ(rows(list), top);
    // Using help was selected and sits inside a chapter, so collapsing takes its row away and
    // leaves no selection.
    EXPECT_EQ(list->ListIndex(), -1);
    // Starts past Welcome. The other rows must each show the closed icon again, or a chapter would
    // look open with no pages under it.
    for (int row = 1; row < list->ListCount(); ++row)
        EXPECT_EQ(list->itemAtRow(row)->icon(0).cacheKey(), closedIcon) << row;
    clickRow(list, "Troubleshooting");
    // Expand and collapse run back to back with no flush between them, so the selection must
    // survive both changes arriving together.
    w->BtnExpand->onMouseDown(QPoint(2, 2));
    w->BtnCollapse->onMouseDown(QPoint(2, 2));
    flush();
    EXPECT_EQ(list->List(list->ListIndex()), "Troubleshooting");

    // The rows left answer clicks as before.
    for (const QString& what : QStringList{"> Firmware", "> Getting started", "Checking versions"})
        clickRow(list, what);
    // Firmware is opened first and Getting started above it second, so "Checking versions" has
    // moved down by the time it is clicked and must still open its own page.
    EXPECT_TRUE(w->HelpView->currentFile().endsWith("/pages/versions.htm"));
    EXPECT_EQ(list->List(list->ListIndex()), "Checking versions");
}
