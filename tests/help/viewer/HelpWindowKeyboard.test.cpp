// The help window from the keyboard and through assistive technology.

#include "HelpViewerTestSupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QKeyEvent>

using namespace helptest;

namespace {

// Both events go straight to w through sendEvent, so the window needs neither to be shown nor to
// have the focus. They carry no text, which is enough for keys that act by their code.
void press(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent down(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(w, &up);
    settledAll();
}

// Every accessible object below root, by name.
void collect(QAccessibleInterface* root, QMultiHash<QString, QAccessibleInterface*>& out, int depth = 0)
{
    // The depth limit ends the walk in a very deep tree; objects more than 32 levels down are not
    // collected. A null child is skipped.
    if (!root || depth > 32)
        return;
    // Root itself is entered too. A multi-hash keeps objects that share a name side by side, so
    // the caller can tell a unique name from a repeated one.
    out.insert(root->text(QAccessible::Name), root);
    for (int i = 0; i < root->childCount(); ++i)
        collect(root->child(i), out, depth + 1);
}

}  // namespace

TEST_F(HelpWindowTest, ReturnOrEnterOnAContentsOrIndexRowOpensItsPage)
{
    writeSmallBook();
    writeFile(folder + "/twindex.xml", R"(<helpindex>
  <topic name="Deep things" source="pages/deep.htm"/>
  <topic name="Other things" source="pages/other.htm"/>
</helpindex>)");
    TomewiseViewer* w = run(folder);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->HelpView->currentFile().endsWith("QM27DTUtility.htm"));

    // Contents: the selected page row opens on Return, as a click opens it.
    w->HelpList->setExpanded(1, true);
    // The rows are now Start, Outer, Inner, Shallow. The check stops the test if row 3 is another
    // row, since the key press below would then prove nothing.
    ASSERT_EQ(w->HelpList->List(3), "Shallow");
    w->HelpList->setListIndex(3);
    settledAll();
    press(w->HelpList, Qt::Key_Return);
    EXPECT_TRUE(w->HelpView->currentFile().endsWith("pages/shallow.htm"));

    // Index: the keypad's Enter opens the selected topic again after the page changed.
    w->TabSelected(1);
    w->IndexList->setListIndex(1);
    settledAll();
    EXPECT_TRUE(w->HelpView->currentFile().endsWith("pages/other.htm"));
    // Moves the view away while topic 1 stays selected. Without this the view would still show
    // other.htm, and the check after Enter would pass even if the key did nothing.
    w->OpenPage(folder + "/pages/deep.htm");
    settledAll();
    press(w->IndexList, Qt::Key_Enter);
    EXPECT_TRUE(w->HelpView->currentFile().endsWith("pages/other.htm"));

    // The flat lists keep no empty branch column on their left.
    EXPECT_FALSE(w->IndexList->rootIsDecorated());
    EXPECT_FALSE(w->SearchList->rootIsDecorated());
    // A row indented for a branch column would begin further right than these few pixels.
    EXPECT_LT(w->IndexList->visualItemRect(w->IndexList->itemAtRow(0)).left(), 5);
}

TEST_F(HelpWindowTest, EachDrawnButtonIsFoundAndPressedByItsAccessibleName)
{
    writeSmallBook();
    TomewiseViewer* w = run(folder);
    ASSERT_NE(w, nullptr);
    QMultiHash<QString, QAccessibleInterface*> named;
    collect(QAccessible::queryAccessibleInterface(w), named);
    // Print is left out, as a new window keeps that button hidden.
    const char* buttons[] = {"Go Back in the History",
                             "Go Forward in the History",
                             "Go to the Home Page",
                             "History List",
                             "Find",
                             "Contents",
                             "Index",
                             "Search",
                             "Make List Text Smaller",
                             "Make List Text Bigger",
                             "Select the Previous Topic",
                             "Select the Next Topic",
                             "Collapse Contents List",
                             "Expand Contents List"};
    for (const char* name : buttons) {
        // Exactly one object may carry the name: with none, value() returns null and the next
        // lines would dereference it; with two, it would be unclear which one was tested.
        ASSERT_EQ(named.count(name), 1) << name;
        QAccessibleInterface* button = named.value(name);
        EXPECT_EQ(button->role(), QAccessible::Button) << name;
        ASSERT_NE(button->actionInterface(), nullptr) << name;
        EXPECT_TRUE(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
            << name;
    }
    // Pressed through its interface, a drawn button does what a click does.
    named.value("Index")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(w->HelpTabs->currentIndex(), 1);
    named.value("Contents")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(w->HelpTabs->currentIndex(), 0);

    // The page's text stays readable.
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(w->HelpView);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->textInterface(), nullptr);
    EXPECT_TRUE(view->textInterface()->text(0, view->textInterface()->characterCount()).contains("Welcome here."));
}

TEST_F(HelpWindowTest, ARefusedLinkIsSaidUntilTheNextPageOpens)
{
    writeSmallBook();
    TomewiseViewer* w = run(folder);
    ASSERT_NE(w, nullptr);
    // The signal is emitted by hand, so what is tested is the window's answer to it and not how
    // the view recognises a link. The message has to repeat the address in full.
    emit w->HelpView->linkRequested("file:///etc/passwd");
    EXPECT_EQ(w->StatusLabel->text(), "This link is not opened: file:///etc/passwd");
    w->HelpList->setExpanded(1, true);
    w->HelpList->setListIndex(3);
    settledAll();
    // Opening a page is what empties the label again; no other step here clears it.
    w->HelpList_CellClick(3);
    settledAll();
    EXPECT_TRUE(w->HelpView->currentFile().endsWith("pages/shallow.htm"));
    EXPECT_EQ(w->StatusLabel->text(), "");
}
