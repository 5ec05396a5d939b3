// The macro editor: the round trip into the main window's arrays and macro
// buttons, and the command fields' own Ctrl keys and contextual menu.
#include "tests/ui/dialogs/DialogTestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>

using namespace dlgtest;

namespace {

// Gives the main window known macros before each test: labels "Macro 1" to "Macro 16", and
// commands that are empty but for "V;" in the third row (index 2). The editor reads these arrays
// when it opens, so a test that wants other contents must change them before its first call of
// instance().
class MacroEditor : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        Window1& main = mainWindow();
        main.mCommandMacroButtonText.clear();
        main.mCommandMacroCommandText.clear();
        for (int i = 0; i < 16; ++i) {
            main.mCommandMacroButtonText << QString("Macro %1").arg(i + 1);
            main.mCommandMacroCommandText << (i == 2 ? "V;" : "");
            if (main.CommandMacroButton[i])
                main.CommandMacroButton[i]->setText(main.mCommandMacroButtonText[i]);
        }
        // The clipboard is shared by the whole process; text left by an earlier test would enable
        // Paste in the menu.
        QGuiApplication::clipboard()->clear();
    }

    // A missing button gives an empty string, so the indices stay those of the button array.
    QStringList captions()
    {
        QStringList out;
        for (QPushButton* b : mainWindow().CommandMacroButton)
            out << (b ? b->text() : QString());
        return out;
    }
};

// Right-clicks the field and, while its menu is up, looks at the entries and
// picks one (or none).
struct MenuVisit {
    // One entry for each action in menu order, "-" for a separator; enabled runs parallel to it.
    QStringList texts;
    QList<bool> enabled;
    // Stays false when no menu came up, so a test can tell that from a menu without entries.
    bool shown = false;
};

// The look at the menu is arranged before the press is sent, as it has to happen while the press
// is still being handled. The lambda fills visit by reference, so it must have run before this
// function returns.
MenuVisit contextClick(QLineEdit* field, const QString& choose)
{
    MenuVisit visit;
    soon([&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        visit.shown = true;
        for (QAction* a : menu->actions()) {
            visit.texts << (a->isSeparator() ? "-" : a->text());
            visit.enabled << a->isEnabled();
        }
        // An empty choice has to be ruled out first: a separator's text is empty as well and would
        // match it.
        for (QAction* a : menu->actions())
            if (!choose.isEmpty() && a->text() == choose)
                a->trigger();
        // trigger() runs an action without closing the menu, so it is closed here whether or not
        // something was chosen.
        menu->close();
    });
    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, field->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(field, &press);
    return visit;
}

}  // namespace

TEST_F(MacroEditor, OpensWithTheStoredMacrosAndTheFirstLabelSelected)
{
    CommandMacroWin& ed = CommandMacroWin::instance();
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(ed.MacroField[i]->text(), QString("Macro %1").arg(i + 1));
        EXPECT_EQ(ed.MacroCommand[i]->text(), i == 2 ? "V;" : "");
    }
    EXPECT_EQ(ed.MacroField[0]->selectedText(), "Macro 1");
}

TEST_F(MacroEditor, SaveCopiesEveryRowExactlyAndCancelNothing)
{
    Window1& main = mainWindow();
    // Copies from before any edit, which the arrays and the button captions are compared with
    // after each way of leaving.
    const QStringList labels = main.mCommandMacroButtonText;
    const QStringList commands = main.mCommandMacroCommandText;

    // Every way of leaving without Save changes nothing, and reopening shows the stored rows.
    const std::pair<const char*, std::function<void(CommandMacroWin&)>> leaves[] = {
        {"Cancel", [](CommandMacroWin& e) { e.PushButton2->click(); }},
        {"Escape", [](CommandMacroWin& e) { key(e.MacroField[4], Qt::Key_Escape); }},
        {"close box", [](CommandMacroWin& e) { e.close(); }},
    };
    for (const auto& [what, leave] : leaves) {
        SCOPED_TRACE(what);
        // The editor before this one was closed, so each round edits a new one filled from the
        // arrays.
        CommandMacroWin& ed = CommandMacroWin::instance();
        ed.MacroField[0]->setText("edited");
        ed.MacroCommand[5]->setText("D");
        leave(ed);
        EXPECT_EQ(CommandMacroWin::existing(), nullptr);
        EXPECT_EQ(main.mCommandMacroButtonText, labels);
        EXPECT_EQ(main.mCommandMacroCommandText, commands);
        EXPECT_EQ(captions(), labels);
        EXPECT_EQ(CommandMacroWin::instance().MacroField[0]->text(), "Macro 1");
        // Closes the editor opened by the check above, so that the next round doesn't start with
        // it.
        CommandMacroWin::instance().Close();
    }

    // Return saves nothing; Save takes the texts as typed, blanks and empties included.
    CommandMacroWin& ed = CommandMacroWin::instance();
    // The edits cover an emptied label, spaces at both ends, letters outside ASCII and a tab at
    // the end: trimming or a narrower encoding on the way to the arrays would show.
    ed.MacroField[1]->setText("");
    ed.MacroField[7]->setText("  Reset ");
    ed.MacroCommand[7]->setText("  R; ");
    ed.MacroCommand[15]->setText(QString::fromUtf8("Ünïcode;\t"));
    key(ed.MacroCommand[7], Qt::Key_Return);
    EXPECT_FALSE(ed.isClosed());
    EXPECT_EQ(main.mCommandMacroCommandText[7], "");
    ed.PushButton1->click();
    EXPECT_TRUE(ed.isClosed());

    QStringList wantLabels = labels, wantCommands = commands;
    wantLabels[1] = "";
    wantLabels[7] = "  Reset ";
    wantCommands[7] = "  R; ";
    wantCommands[15] = QString::fromUtf8("Ünïcode;\t");
    EXPECT_EQ(main.mCommandMacroButtonText, wantLabels);
    EXPECT_EQ(main.mCommandMacroCommandText, wantCommands);
    if (main.CommandMacroButton[0]) {
        EXPECT_EQ(captions(), wantLabels);
    }

    // Save with no edits rewrites the same values.
    CommandMacroWin::instance().PushButton1->click();
    // The second editor was filled from the saved rows, so this shows that loading and saving
    // again alters neither the blanks nor the empty texts.
    EXPECT_EQ(main.mCommandMacroButtonText, wantLabels);
    EXPECT_EQ(main.mCommandMacroCommandText, wantCommands);
}

// One label and no commands stand against sixteen rows. The rows without an entry come up empty,
// and Save brings both arrays to full length.
TEST_F(MacroEditor, ShortArraysAreFilledUpNotOverrun)
{
    Window1& main = mainWindow();
    main.mCommandMacroButtonText = QStringList{"only one"};
    main.mCommandMacroCommandText.clear();
    CommandMacroWin& ed = CommandMacroWin::instance();
    EXPECT_EQ(ed.MacroField[0]->text(), "only one");
    EXPECT_EQ(ed.MacroField[15]->text(), "");
    ed.MacroCommand[15]->setText("last");
    ed.PushButton1->click();
    // These are ASSERTs because index 15 is read below, which is out of range in a shorter list.
    ASSERT_EQ(main.mCommandMacroButtonText.size(), 16);
    ASSERT_EQ(main.mCommandMacroCommandText.size(), 16);
    EXPECT_EQ(main.mCommandMacroCommandText[15], "last");
}

TEST_F(MacroEditor, ReopeningWhileOpenKeepsUnsavedEdits)
{
    CommandMacroWin& ed = CommandMacroWin::instance();
    ed.MacroCommand[3]->setText("unsaved");
    // Showing the open editor again must not load the rows from the arrays, where this command is
    // still empty.
    CommandMacroWin::instance().Show();
    EXPECT_EQ(&CommandMacroWin::instance(), &ed);
    EXPECT_EQ(ed.MacroCommand[3]->text(), "unsaved");
}

TEST_F(MacroEditor, RowsAndTabOrder)
{
    CommandMacroWin& ed = CommandMacroWin::instance();
    // The rows are 28 pixels apart except the eleventh, which is 27 below the tenth (291 to 318),
    // so no single step gives all the tops.
    const int tops[16] = {39, 67, 95, 123, 151, 179, 207, 235, 263, 291, 318, 346, 374, 402, 430, 458};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(ed.MacroField[i]->geometry(), QRect(20, tops[i], 97, 22)) << i;
        EXPECT_EQ(ed.MacroCommand[i]->geometry(), QRect(129, tops[i], 445, 22)) << i;
    }
    EXPECT_EQ(ed.PushButton1->geometry(), QRect(382, 492, 90, 20));
    EXPECT_EQ(ed.PushButton2->geometry(), QRect(484, 492, 90, 20));
    EXPECT_EQ(ed.StaticText1->text(), "Macro Label");
    EXPECT_EQ(ed.StaticText2->text(), "Macro Commands");

    QList<QWidget*> order;
    QWidget* w = ed.MacroField[0];
    // 34 stops: sixteen rows of two fields, then the two buttons.
    for (int k = 0; k < 34; ++k) {
        order << w;
        w = w->nextInFocusChain();
        // The focus chain also holds widgets that Tab passes over, and these are skipped to get
        // the order a user meets.
        while (w && !(w->focusPolicy() & Qt::TabFocus))
            w = w->nextInFocusChain();
    }
    QList<QWidget*> want;
    for (int i = 0; i < 16; ++i)
        want << ed.MacroField[i] << ed.MacroCommand[i];
    want << ed.PushButton1 << ed.PushButton2;
    EXPECT_EQ(order, want);
}

// One field and one clipboard go through the whole test, and most steps start from what the step
// before left. The text goes from "hello world" to "hello", " world", "rld" and at last "rlds", so
// a step put in between changes what the later ones must expect.
TEST_F(MacroEditor, CtrlKeysInACommandField)
{
    CommandMacroWin& ed = CommandMacroWin::instance();
    QLineEdit* f = ed.MacroCommand[0];
    QClipboard* cb = QGuiApplication::clipboard();
    f->setText("hello world");

    // Ctrl+C and Ctrl+X with no selection: nothing, and nothing typed.
    f->setCursorPosition(5);
    cb->setText("before");
    // The control characters are passed as the keys' text, so they would turn up in the field if
    // the key were taken as typing.
    key(f, Qt::Key_C, Qt::ControlModifier, "\x03");
    key(f, Qt::Key_X, Qt::ControlModifier, "\x18");
    EXPECT_EQ(f->text(), "hello world");
    EXPECT_EQ(cb->text(), "before");

    // Ctrl+A, then Shift makes no difference to Ctrl+C.
    key(f, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(f->selectedText(), "hello world");
    key(f, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(cb->text(), "hello world");

    // Ctrl+X cuts the selection.
    f->setSelection(5, 6);
    // Six characters from position 5 are " world" with its space, which leaves "hello" in the
    // field.
    key(f, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(f->text(), "hello");
    EXPECT_EQ(cb->text(), " world");

    // Ctrl+V pastes over the selection; other Ctrl keys do nothing, Ctrl+Z included.
    f->setSelection(0, 5);
    key(f, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f->text(), " world");
    // A working undo would bring "hello" back here.
    key(f, Qt::Key_Z, Qt::ControlModifier);
    key(f, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(f->text(), " world");

    // With no text on the clipboard, Ctrl+V removes the selection.
    cb->clear();
    f->setSelection(0, 3);
    // The selection is " wo", the first three characters of " world", so "rld" remains.
    key(f, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f->text(), "rld");

    // Plain keys type as usual.
    f->setCursorPosition(3);
    key(f, Qt::Key_S, Qt::NoModifier, "s");
    EXPECT_EQ(f->text(), "rlds");
}

TEST_F(MacroEditor, ContextMenuInACommandField)
{
    CommandMacroWin& ed = CommandMacroWin::instance();
    QLineEdit* f = ed.MacroCommand[2];
    QClipboard* cb = QGuiApplication::clipboard();
    const QStringList entries{"Cut", "Copy", "Paste", "Delete", "-", "Select All"};

    // No selection, no clipboard text: only Select All is enabled.
    f->setCursorPosition(0);
    cb->clear();
    MenuVisit v = contextClick(f, "");
    ASSERT_TRUE(v.shown);
    EXPECT_EQ(v.texts, entries);
    EXPECT_EQ(v.enabled, (QList<bool>{false, false, false, false, true, true}));
    // The right press must give the field the focus too. The window's own focusWidget() is
    // accepted because it names the field even while the window isn't active.
    EXPECT_TRUE(f->hasFocus() || QApplication::focusWidget() == f || f == ed.focusWidget());

    cb->setText("S;");
    v = contextClick(f, "Select All");
    // The flags are read before the choice is triggered, so Cut, Copy and Delete are still off
    // here although Select All then selects "V;".
    EXPECT_EQ(v.enabled, (QList<bool>{false, false, true, false, true, true}));
    EXPECT_EQ(f->selectedText(), "V;");

    v = contextClick(f, "Copy");
    // The selection made by the visit before has to survive this right press, or Cut, Copy and
    // Delete would be off.
    EXPECT_EQ(v.enabled, (QList<bool>{true, true, true, true, true, true}));
    EXPECT_EQ(cb->text(), "V;");

    // A text unlike the field's, so that a Delete that worked as Cut would show on the clipboard.
    cb->setText("keep");
    f->selectAll();
    contextClick(f, "Delete");
    EXPECT_EQ(f->text(), "");
    EXPECT_EQ(cb->text(), "keep");

    contextClick(f, "Paste");
    EXPECT_EQ(f->text(), "keep");
    f->selectAll();
    contextClick(f, "Cut");
    EXPECT_EQ(f->text(), "");
    EXPECT_EQ(cb->text(), "keep");

    // Dismissed without a choice: nothing changes.
    f->setText("same");
    f->selectAll();
    contextClick(f, "");
    EXPECT_EQ(f->text(), "same");
}

TEST_F(MacroEditor, LabelFieldsHaveNoneOfTheCommandHandling)
{
    CommandMacroWin& ed = CommandMacroWin::instance();
    QLineEdit* label = ed.MacroField[3];
    EXPECT_EQ(dynamic_cast<CommandMacroWin::MacroCommandField*>(label), nullptr);
    // The platform's own Ctrl+Z undoes typing in a label field, not in a command field.
    for (QLineEdit* f : {label, static_cast<QLineEdit*>(ed.MacroCommand[3])}) {
        // setText clears the undo history, so the x typed below is the one step Ctrl+Z can take
        // back: "abcx" returns to "abc" in the label field and stays in the command field.
        f->setText("abc");
        f->end(false);
        key(f, Qt::Key_X, Qt::NoModifier, "x");
        key(f, Qt::Key_Z, Qt::ControlModifier);
    }
    EXPECT_EQ(label->text(), "abc");
    EXPECT_EQ(ed.MacroCommand[3]->text(), "abcx");
}
