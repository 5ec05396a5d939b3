/*
 * Runs the editing commands of a text area from its context menu and from Ctrl keys. Both routes
 * end in apply, which changes the text through a cursor and exchanges plain text with the
 * clipboard. A Family says which entries the menu shows, whether opening it takes the focus and
 * whether the paste key works. The menu asks enabled before offering an entry; the keys do not, so
 * apply itself copes with a missing selection or an empty clipboard.
 */
#include "platform/TextAreaEditing.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>

namespace TextAreaEditing {

namespace {

// When set, it receives the filled menu in place of exec, and the action it returns counts as the
// user's choice.
std::function<QAction*(QMenu&)> g_menuHook;

bool clipboardHasText()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasText() && !data->text().isEmpty();
}

QString selectedPlainText(const QTextEdit* area)
{
    // toPlainText of the fragment turns paragraph separators into "\n".
    return area->textCursor().selection().toPlainText();
}

}  // namespace

QString menuText(Op op)
{
    switch (op) {
    case Op::Cut:
        return QStringLiteral("Cut");
    case Op::Copy:
        return QStringLiteral("Copy");
    case Op::Paste:
        return QStringLiteral("Paste");
    case Op::Delete:
        return QStringLiteral("Delete");
    case Op::Separator:
        return QStringLiteral("-");
    case Op::SelectAll:
        return QStringLiteral("Select All");
    }
    return {};
}

void apply(QTextEdit* area, Op op)
{
    // textCursor() returns a copy. Edits through it reach the document at once, but the area's own
    // cursor follows only after setTextCursor.
    QTextCursor c = area->textCursor();
    switch (op) {
    case Op::Copy:
        if (c.hasSelection())
            QApplication::clipboard()->setText(selectedPlainText(area));
        return;
    case Op::Cut:
        if (c.hasSelection()) {
            QApplication::clipboard()->setText(selectedPlainText(area));
            c.removeSelectedText();
            area->setTextCursor(c);
        }
        return;
    case Op::Delete:
        if (c.hasSelection()) {
            c.removeSelectedText();
            area->setTextCursor(c);
        }
        return;
    case Op::Paste: {
        const QMimeData* data = QApplication::clipboard()->mimeData();
        const QString text = data && data->hasText() ? data->text() : QString();
        // Pasting replaces the selection, so without clipboard text the selection is still
        // removed. The menu disables Paste in that case; Ctrl+V gets here.
        if (text.isEmpty())
            c.removeSelectedText();
        else
            c.insertText(text);
        area->setTextCursor(c);
        return;
    }
    case Op::SelectAll:
        area->selectAll();
        return;
    case Op::Separator:
        return;
    }
}

bool enabled(const QTextEdit* area, Op op)
{
    switch (op) {
    case Op::Cut:
    case Op::Copy:
    case Op::Delete:
        return area->textCursor().hasSelection();
    case Op::Paste:
        return clipboardHasText();
    case Op::SelectAll:
        return !area->document()->isEmpty();
    case Op::Separator:
        return false;
    }
    return false;
}

Family mainWindowArea()
{
    return {{Op::Cut, Op::Copy, Op::Paste, Op::Delete, Op::Separator, Op::SelectAll}, true, true};
}

// The menu offers no Paste and the paste key is off, but Ctrl+X still cuts, because commandKey
// does not look at the menu list.
Family progressLog() { return {{Op::Copy, Op::Cut, Op::Delete}, false, false}; }

bool contextClick(QTextEdit* area, const QPoint& globalPos, const Family& family)
{
    if (family.takeFocusOnMenu)
        area->setFocus(Qt::PopupFocusReason);
    QMenu menu(area);
    QList<QPair<QAction*, Op>> items;
    for (Op op : family.menu) {
        if (op == Op::Separator) {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(menuText(op));
        a->setEnabled(enabled(area, op));
        items.append({a, op});
    }
    QAction* chosen = g_menuHook ? g_menuHook(menu) : menu.exec(globalPos);
    // A dismissed menu yields null, which matches no entry. The isEnabled test matters for a hook,
    // which can return a disabled action.
    for (const auto& [action, op] : items)
        if (action == chosen && action->isEnabled())
            apply(area, op);
    return true;
}

// Returns true for any key pressed with Ctrl, even when nothing was done, as for Ctrl+V with
// pasteKey off; false means only that Ctrl was not held.
bool commandKey(QTextEdit* area, QKeyEvent* key, const Family& family)
{
    if (!(key->modifiers() & Qt::ControlModifier))
        return false;
    // key() names the letter whatever Shift and the keyboard's case say.
    switch (key->key()) {
    case Qt::Key_A:
        apply(area, Op::SelectAll);
        break;
    case Qt::Key_C:
        apply(area, Op::Copy);
        break;
    case Qt::Key_X:
        apply(area, Op::Cut);
        break;
    case Qt::Key_V:
        if (family.pasteKey)
            apply(area, Op::Paste);
        break;
    default:
        break;
    }
    return true;
}

void setMenuHook(std::function<QAction*(QMenu&)> hook) { g_menuHook = std::move(hook); }

}  // namespace TextAreaEditing
