// Editing commands of the activity log and the terminal: Ctrl keys and the
// contextual menu act on both although they refuse typing; the window's own
// Ctrl keys act on the area of the page showing.
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTextCursor>

#include "platform/TextAreaEditing.h"
#include "tests/support/MainWindowFixture.h"

namespace {

// Each test starts from a window that openReady() has brought up. The helpers take the area as an
// argument, so one table of cases can run on the log and on the terminal alike.
class EditingTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        openReady();
    }
    // The menu hooks set by the tests are lambdas that hold references to locals of the test body.
    // The hook is dropped here, before the window goes, so that none outlives what it refers to,
    // even when a test ends early on an assertion.
    void TearDown() override
    {
        TextAreaEditing::setMenuHook(nullptr);
        MainWindowTest::TearDown();
    }

    // The two areas under test; each case runs on both.
    QList<QTextEdit*> areas() const { return {w->StatusField, w->TesterTermField}; }

    // Selects the characters from "from" up to but not including "to": 2 and 5 on "0123456789"
    // give "234". textCursor() returns a copy, so the selection shows only once setTextCursor()
    // has put it back.
    static void select(QTextEdit* area, int from, int to)
    {
        QTextCursor c = area->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        area->setTextCursor(c);
    }
    // The event is delivered before sendEvent() returns, so callers can check the text at once.
    // The result tells whether the key was taken.
    static bool key(QObject* target, Qt::Key k, Qt::KeyboardModifiers mods, const QString& text = {})
    {
        QKeyEvent e(QEvent::KeyPress, k, mods, text);
        return QApplication::sendEvent(target, &e);
    }
    static void setClipboardText(const QString& text) { QApplication::clipboard()->setText(text); }
    // Puts an image and no text on the clipboard, so clipboardText() is empty afterwards. The
    // clipboard takes ownership of the mime data, which is why it is not deleted here.
    static void setClipboardPicture()
    {
        auto* data = new QMimeData;
        QImage img(4, 4, QImage::Format_RGB32);
        img.fill(Qt::red);
        data->setImageData(img);
        QApplication::clipboard()->setMimeData(data);
    }
    static QString clipboardText() { return QApplication::clipboard()->text(); }
};

// Each case starts from "0123456789" with "234" selected, so the remaining text and the clipboard
// together show what the key did.
TEST_F(EditingTest, CtrlKeysEditBothReadOnlyAreas)
{
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool pictureOnClipboard;
        QString text;       // the area's text afterwards
        QString clipboard;  // the clipboard's text afterwards ("" for a picture)
    };
    // Pasting replaces the selection: "01" + "clip" + "56789". A picture has no text to insert,
    // yet the selection still goes, leaving "0156789". Ctrl+Z must change nothing and still count
    // as handled.
    const Case cases[] = {
        {"Ctrl+X cuts", Qt::Key_X, Qt::ControlModifier, false, "0156789", "234"},
        {"Ctrl+C copies", Qt::Key_C, Qt::ControlModifier, false, "0123456789", "234"},
        {"Ctrl+Shift+C copies", Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, false, "0123456789", "234"},
        {"Ctrl+V pastes", Qt::Key_V, Qt::ControlModifier, false, "01clip56789", "clip"},
        {"Ctrl+V with a picture deletes", Qt::Key_V, Qt::ControlModifier, true, "0156789", ""},
        {"Ctrl+Z is swallowed", Qt::Key_Z, Qt::ControlModifier, false, "0123456789", "clip"},
        {"Ctrl+A selects all", Qt::Key_A, Qt::ControlModifier, false, "0123456789", "clip"},
    };
    for (QTextEdit* area : areas()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(area->objectName().toStdString() + ": " + c.what);
            // Text, selection and clipboard are set anew for each case, because the case before
            // may have changed all three. The selection comes after the text, since setPlainText()
            // drops it.
            area->setPlainText("0123456789");
            select(area, 2, 5);
            if (c.pictureOnClipboard)
                setClipboardPicture();
            else
                setClipboardText("clip");
            EXPECT_TRUE(key(area, c.key, c.mods));
            EXPECT_EQ(area->toPlainText(), c.text);
            EXPECT_EQ(clipboardText(), c.clipboard);
            // Ctrl+A leaves text and clipboard as they were, so only the selection can show that
            // it worked.
            if (c.key == Qt::Key_A) {
                EXPECT_EQ(area->textCursor().selectedText(), QString("0123456789"));
            }
        }
        // Without Ctrl the key goes to the area, which refuses typing.
        area->setPlainText("abc");
        // The handler is asked directly first: false means it leaves the key to the area. The same
        // key is then sent as a real event, to show that the area inserts nothing.
        QKeyEvent q(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, "q");
        EXPECT_FALSE(area == w->StatusField ? w->StatusField_KeyDown(&q) : w->TesterTermField_KeyDown(&q));
        key(area, Qt::Key_Q, Qt::NoModifier, "q");
        EXPECT_EQ(area->toPlainText(), QString("abc"));
    }
}

// The hook stands in for the user at the menu: it notes the items and returns null, which counts
// as dismissing the menu. No menu has to be operated on the screen.
TEST_F(EditingTest, ContextMenuOffersWhatCanBeDone)
{
    struct Case {
        const char* what;
        QString text;
        // Equal positions mean that nothing is selected.
        int selFrom, selTo;
        bool clipboardText;
        QStringList enabled;
    };
    // Cut, Copy and Delete depend on a selection, Paste on text in the clipboard, and Select All
    // on the area having text. The empty area is tried with a picture on the clipboard, so nothing
    // at all is left to offer.
    const Case cases[] = {
        {"nothing selected", "log line", 3, 3, true, {"Paste", "Select All"}},
        {"a selection", "log line", 0, 3, true, {"Cut", "Copy", "Paste", "Delete", "Select All"}},
        {"picture on the clipboard", "log line", 0, 3, false, {"Cut", "Copy", "Delete", "Select All"}},
        {"empty area", "", 0, 0, false, {}},
    };
    // hasFocus() is true only inside the active window, so the focus check below needs this.
    QApplication::setActiveWindow(w);
    for (QTextEdit* area : areas()) {
        // A widget on a hidden page cannot take the focus, so the area's own page has to be
        // showing.
        showPage(area == w->StatusField ? 1 : 2);
        for (const Case& c : cases) {
            SCOPED_TRACE(area->objectName().toStdString() + ": " + c.what);
            area->setPlainText(c.text);
            select(area, c.selFrom, c.selTo);
            if (c.clipboardText)
                setClipboardText("clip");
            else
                setClipboardPicture();
            // The focus is moved off the area first. Otherwise it could still be there from the
            // case before, and the check would not show that the right click brings it.
            w->ClearTextButton->setFocus();
            w->DefaultButton->setFocus();
            QStringList items, enabled;
            bool focused = false;
            // Everything is read while the menu is up: the texts are copied out, and the focus is
            // noted at that moment rather than after the menu has closed.
            TextAreaEditing::setMenuHook([&](QMenu& menu) -> QAction* {
                focused = area->hasFocus();
                for (QAction* a : menu.actions()) {
                    items << (a->isSeparator() ? QString("-") : a->text());
                    if (a->isEnabled() && !a->isSeparator())
                        enabled << a->text();
                }
                return nullptr;  // dismissed
            });
            // A text area receives its mouse events through its viewport, so the click is sent
            // there, with the position in the viewport's coordinates and on the screen.
            QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), area->viewport()->mapToGlobal(QPoint(5, 5)));
            EXPECT_TRUE(QApplication::sendEvent(area->viewport(), &e));
            EXPECT_EQ(items, (QStringList{"Cut", "Copy", "Paste", "Delete", "-", "Select All"}));
            EXPECT_EQ(enabled, c.enabled);
            EXPECT_TRUE(focused);
            EXPECT_EQ(area->toPlainText(), c.text);  // dismissed: nothing happens
        }
    }
}

// The selection is the "o" of "log line". Paste gives "l" + "clip" + "g line"; Cut and Delete
// leave the same text and differ only in the clipboard, which Delete must not touch.
TEST_F(EditingTest, ContextMenuChoicesEditReadOnlyAreas)
{
    struct Case {
        QString item;
        QString text;
        QString clipboard;
    };
    const Case cases[] = {
        {"Paste", "lclipg line", "clip"},
        {"Cut", "lg line", "o"},
        {"Delete", "lg line", "clip"},
        {"Copy", "log line", "o"},
    };
    for (QTextEdit* area : areas()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(area->objectName().toStdString() + ": " + c.item.toStdString());
            area->setPlainText("log line");
            select(area, 1, 2);
            setClipboardText("clip");
            // Returning an action stands for clicking it. If no item had the wanted text, null
            // would dismiss the menu and the case would fail, because each one expects a changed
            // text or a changed clipboard.
            TextAreaEditing::setMenuHook([&](QMenu& menu) -> QAction* {
                for (QAction* a : menu.actions())
                    if (a->text() == c.item)
                        return a;
                return nullptr;
            });
            QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), area->viewport()->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(area->viewport(), &e);
            EXPECT_EQ(area->toPlainText(), c.text);
            EXPECT_EQ(clipboardText(), c.clipboard);
        }
    }
}

TEST_F(EditingTest, WindowCtrlKeysActOnThePageShowing)
{
    w->StatusField->setPlainText("status");
    w->TesterTermField->setPlainText("terminal");
    struct Case {
        int page;
        QTextEdit* selected;
    };
    // Page 0 shows neither area, so there the key must select nothing in either of them.
    const Case cases[] = {{0, nullptr}, {1, w->StatusField}, {2, w->TesterTermField}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        showPage(c.page);
        // Moving the cursor without keeping the anchor drops the selection left by the page
        // before.
        for (QTextEdit* area : areas())
            area->moveCursor(QTextCursor::End);
        // A key that reaches the window itself (no control took it).
        QKeyEvent e(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, "a");
        QApplication::sendEvent(w, &e);
        // Both areas are checked: the one on the page showing must be selected, and the other must
        // stay untouched.
        for (QTextEdit* area : areas())
            EXPECT_EQ(area->textCursor().hasSelection(), area == c.selected) << area->objectName().toStdString();
    }
    // Ctrl+X on the Firmware page copies the log's selection and deletes it.
    showPage(1);
    select(w->StatusField, 0, 3);
    QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier, "x");
    QApplication::sendEvent(w, &x);
    EXPECT_EQ(w->StatusField->toPlainText(), QString("tus"));
    EXPECT_EQ(clipboardText(), QString("sta"));
}

// Runs without the main window, on a bare text area beside a line edit that holds the focus.
TEST(TextAreaEditing, ProgressLogFamilyHasNoPasteAndKeepsFocus)
{
    QWidget holder;
    auto* other = new QLineEdit(&holder);
    auto* log = new QTextEdit(&holder);
    holder.show();
    QApplication::setActiveWindow(&holder);
    other->setFocus();
    log->setPlainText("progress");
    QTextCursor c = log->textCursor();
    c.setPosition(0);
    c.setPosition(3, QTextCursor::KeepAnchor);
    log->setTextCursor(c);
    QApplication::clipboard()->setText("clip");
    QKeyEvent v(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, "v");
    // The key counts as handled although nothing is pasted. With "pro" selected, a paste would
    // have given "clipgress", and deleting the selection "gress".
    EXPECT_TRUE(TextAreaEditing::commandKey(log, &v, TextAreaEditing::progressLog()));
    EXPECT_EQ(log->toPlainText(), QString("progress"));
    QStringList items;
    TextAreaEditing::setMenuHook([&](QMenu& menu) -> QAction* {
        for (QAction* a : menu.actions())
            items << a->text();
        return nullptr;
    });
    EXPECT_TRUE(TextAreaEditing::contextClick(log, QPoint(), TextAreaEditing::progressLog()));
    // There is no fixture here to drop the hook, and it refers to the local list.
    TextAreaEditing::setMenuHook(nullptr);
    EXPECT_EQ(items, (QStringList{"Copy", "Cut", "Delete"}));
    // Unlike the areas of the main window, this family leaves the focus where it was on a right
    // click.
    EXPECT_TRUE(other->hasFocus());
}

}  // namespace
