/*
 * Edits the main window's macros as rows of a label and a command. Event_Open() copies the macros
 * into the fields, and only Save writes them back, so Cancel just closes and the edits are
 * dropped. Each command field passes its key and mouse events to the window along with its row
 * index; the window's handler returns true when it has dealt with the event, and otherwise
 * QLineEdit gets it. Clipboard work is therefore in one place for all rows, reached by Ctrl keys
 * or by a context menu.
 */
#include "ui/dialogs/CommandMacroWin.h"

#include "ui/dialogs/MainWindowHooks.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>

namespace {
dialogs::Getter<CommandMacroWin> g_getter;

// mimeData() may return null, so it is tested before it is asked for text.
bool clipboardHasText()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}
}  // namespace

CommandMacroWin& CommandMacroWin::instance() { return g_getter.get(); }
CommandMacroWin* CommandMacroWin::existing() { return g_getter.existing(); }

CommandMacroWin::MacroCommandField::MacroCommandField(CommandMacroWin* window, int index, QWidget* parent)
    : QLineEdit(parent), m_window(window), m_index(index)
{
}

// Only events the window declines reach QLineEdit; ordinary typing takes that path.
void CommandMacroWin::MacroCommandField::keyPressEvent(QKeyEvent* event)
{
    if (m_window->MacroCommand_KeyDown(m_index, event)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CommandMacroWin::MacroCommandField::mousePressEvent(QMouseEvent* event)
{
    // Only the right button opens the menu; other presses go on to QLineEdit, which places the
    // cursor and selects. The position is global because the menu opens in screen coordinates.
    const bool contextual = event->button() == Qt::RightButton;
    if (m_window->MacroCommand_MouseDown(m_index, event->globalPosition().toPoint(), contextual)) {
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void CommandMacroWin::MacroCommandField::contextMenuEvent(QContextMenuEvent* event)
{
    // A right click was served on its press; the menu key gets the same menu.
    if (event->reason() != QContextMenuEvent::Mouse)
        m_window->MacroCommand_MouseDown(m_index, event->globalPos(), true);
    // Accepted in both cases and not passed to the base class, so QLineEdit's own menu does not
    // appear beside this one.
    event->accept();
}

dialogs::WindowProps CommandMacroWin::props() const
{
    dialogs::WindowProps p;
    p.size = QSize(594, 525);
    p.frame = dialogs::Frame::Sheet;
    p.title = "Edit Macros";
    p.minimiseBox = true;
    p.resizable = false;
    p.overParent = true;
    return p;
}

void CommandMacroWin::CreateControls()
{
    _CreateControls0();
    _CreateControls1();
}

// The number in both object names is the array index: row 3 holds MacroField3 and MacroCommand3.
// The same index goes into the command field, which uses it to name its row to the window.
void CommandMacroWin::makeRow(int i)
{
    const QByteArray fieldName = "MacroField" + QByteArray::number(i);
    const QByteArray commandName = "MacroCommand" + QByteArray::number(i);
    MacroField[i] = new QLineEdit(content());
    place(MacroField[i], fieldName.constData(), 20, rowTop(i), 97, 22, "LT");
    MacroCommand[i] = new MacroCommandField(this, i, content());
    place(MacroCommand[i], commandName.constData(), 129, rowTop(i), 445, 22, "LT");
}

void CommandMacroWin::_CreateControls0()
{
    StaticText1 = makeLabel("StaticText1", 20, 14, 100, 20, "Macro Label");
    StaticText2 = makeLabel("StaticText2", 129, 14, 193, 20, "Macro Commands");
    for (int i = 0; i <= 13; ++i)
        makeRow(i);
}

// Must run after _CreateControls0(), because the tab order below links all rows, including 0 to 13
// made there.
void CommandMacroWin::_CreateControls1()
{
    for (int i = 14; i < kRows; ++i)
        makeRow(i);
    PushButton1 = makeButton("PushButton1", 382, 492, 90, 20, "Save");
    PushButton2 = makeButton("PushButton2", 484, 492, 90, 20, "Cancel");
    setCancelButton(PushButton2);
    // Chains label 0, command 0, label 1, command 1 and so on, ending with Save and Cancel. It is
    // null only for the first row, which has nothing before it.
    QWidget* previous = nullptr;
    for (int i = 0; i < kRows; ++i) {
        if (previous)
            setTabOrder(previous, MacroField[i]);
        setTabOrder(MacroField[i], MacroCommand[i]);
        previous = MacroCommand[i];
    }
    setTabOrder(previous, PushButton1);
    setTabOrder(PushButton1, PushButton2);
    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
    connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Action(); });
}

// Reloads every row from the main window, which also overwrites edits left from an earlier opening
// that was cancelled.
void CommandMacroWin::Event_Open()
{
    for (int i = 0; i < kRows; ++i) {
        MacroField[i]->setText(dialogs::mainMacroLabel(i));
        MacroCommand[i]->setText(dialogs::mainMacroCommand(i));
    }
    // The first label is focused and selected, so typing replaces it at once.
    MacroField[0]->setFocus(Qt::OtherFocusReason);
    MacroField[0]->selectAll();
}

void CommandMacroWin::PushButton1_Action()
{
    // Writes all rows back, changed or not; an emptied field is stored as empty text.
    for (int i = 0; i < kRows; ++i)
        dialogs::setMainMacro(i, MacroField[i]->text(), MacroCommand[i]->text());
    Close();
}

void CommandMacroWin::PushButton2_Action() { Close(); }

// Looks at Ctrl alone, so Ctrl+Shift+V pastes as well. As true is returned for any Ctrl
// combination, QLineEdit's own handling of keys such as Ctrl+Z does not run.
bool CommandMacroWin::MacroCommand_KeyDown(int index, QKeyEvent* key)
{
    if (!(key->modifiers() & Qt::ControlModifier))
        return false;
    QLineEdit* field = MacroCommand[index];
    QClipboard* clipboard = QGuiApplication::clipboard();
    switch (key->key()) {
    case Qt::Key_A:
        field->selectAll();
        break;
    case Qt::Key_C:
        // Without a selection the clipboard keeps its content instead of being replaced by empty
        // text.
        if (field->hasSelectedText())
            clipboard->setText(field->selectedText());
        break;
    case Qt::Key_X:
        if (field->hasSelectedText()) {
            clipboard->setText(field->selectedText());
            // Inserting an empty string deletes the selected text; the menu's Cut and Delete use
            // the same means.
            field->insert(QString());
        }
        break;
    case Qt::Key_V:
        field->insert(clipboard->text());
        break;
    default:
        break;
    }
    // Every key with Ctrl held counts as handled, matched or not.
    return true;
}

bool CommandMacroWin::MacroCommand_MouseDown(int index, const QPoint& globalPos, bool contextual)
{
    if (!contextual)
        return false;
    QLineEdit* field = MacroCommand[index];
    // Focus given for a mouse reason does not select the whole text as tabbing in would, so an
    // existing selection in this field is kept for the menu.
    field->setFocus(Qt::MouseFocusReason);
    QMenu menu(this);
    menu.setObjectName("MacroCommandMenu");
    const bool selection = field->hasSelectedText();
    QClipboard* clipboard = QGuiApplication::clipboard();
    QAction* cut = menu.addAction("Cut");
    QAction* copy = menu.addAction("Copy");
    QAction* paste = menu.addAction("Paste");
    QAction* del = menu.addAction("Delete");
    menu.addSeparator();
    QAction* all = menu.addAction("Select All");
    cut->setEnabled(selection);
    copy->setEnabled(selection);
    del->setEnabled(selection);
    paste->setEnabled(clipboardHasText());
    // The field is the context object, so the connection goes away with it. The selection is read
    // when the action fires, not when the menu is built.
    connect(cut, &QAction::triggered, field, [field, clipboard] {
        clipboard->setText(field->selectedText());
        field->insert(QString());
    });
    connect(copy, &QAction::triggered, field, [field, clipboard] { clipboard->setText(field->selectedText()); });
    connect(paste, &QAction::triggered, field, [field, clipboard] { field->insert(clipboard->text()); });
    connect(del, &QAction::triggered, field, [field] { field->insert(QString()); });
    connect(all, &QAction::triggered, field, [field] { field->selectAll(); });
    // Blocks until the menu closes, which keeps the local menu alive while a chosen action runs.
    // Dismissing it without a choice still counts as handled.
    menu.exec(globalPos);
    return true;
}
