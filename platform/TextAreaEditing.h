#pragma once

// Editing commands for the text areas that show logs. The menu bar has no
// Edit menu, so each area carries its own contextual menu and Ctrl-key
// shortcuts. They work through QTextCursor because a read-only QTextEdit
// ignores cut() and paste(), and these areas are read-only only to typing.
//
// Used by the main window's activity log and terminal; the progress window's
// log uses the same helper with its own Family.

#include <QList>
#include <QPoint>
#include <QString>
#include <functional>

class QAction;
class QKeyEvent;
class QMenu;
class QTextEdit;

namespace TextAreaEditing {

enum class Op { Cut, Copy, Paste, Delete, Separator, SelectAll };

// The menu text of an operation ("Cut", ..., "-" for the separator).
QString menuText(Op op);

// Applies one operation to the area, read-only or not.
//   Copy: the selection to the clipboard; Cut: Copy, then delete it;
//   Delete: delete it without copying; Paste: the clipboard's text replaces
//   the selection (or goes in at the insertion point; no text: the selection
//   is replaced by nothing); SelectAll: the whole text.
void apply(QTextEdit* area, Op op);

// Whether the contextual menu offers op: Cut, Copy, Delete need a selection;
// Paste needs text on the clipboard; Select All needs text in the area.
bool enabled(const QTextEdit* area, Op op);

// How one area behaves.
struct Family {
    QList<Op> menu;               // contextual menu items in order
    bool takeFocusOnMenu = true;  // the area takes the keyboard focus before its menu opens
    bool pasteKey = true;         // Ctrl+V pastes
};

// Activity log and terminal: "Cut", "Copy", "Paste", "Delete", "-", "Select All"; Ctrl A C X V.
Family mainWindowArea();
// The progress window's log: "Copy", "Cut", "Delete"; Ctrl A C X; focus left alone.
Family progressLog();

// A contextual click at globalPos: builds a fresh menu, pops it up, applies
// the chosen item. Always true (the click goes no further).
bool contextClick(QTextEdit* area, const QPoint& globalPos, const Family& family);

// A key pressed in the area: with Ctrl held, a/c/x (and v when the family
// allows) act and every Ctrl key is consumed (true); without Ctrl, false.
bool commandKey(QTextEdit* area, QKeyEvent* key, const Family& family);

// Tests replace the menu's pop-up: the hook sees the built menu and answers
// the chosen action (nullptr: dismissed). Empty function restores exec().
void setMenuHook(std::function<QAction*(QMenu&)> hook);

}  // namespace TextAreaEditing
