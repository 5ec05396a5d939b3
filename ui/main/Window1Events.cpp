// Keyboard and mouse events of the window's text controls, routed to the
// handlers named after the control and event, and the window's own keys.
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include "core/Globals.h"
#include "platform/TextAreaEditing.h"
#include "ui/main/Window1.h"

namespace {

// Keys that reach the window itself rather than one of its controls: Ctrl A,
// C and X act on the text area of the page showing. Never consumes the key.
bool Event_KeyDown(Window1& w, QKeyEvent* key)
{
    if (!(key->modifiers() & Qt::ControlModifier))
        return false;
    QTextEdit* area = Globals::m_TabPanel == 1 ? w.StatusField : Globals::m_TabPanel == 2 ? w.TesterTermField : nullptr;
    if (!area)
        return false;
    switch (key->key()) {
    case Qt::Key_A:
        TextAreaEditing::apply(area, TextAreaEditing::Op::SelectAll);
        break;
    case Qt::Key_C:
        TextAreaEditing::apply(area, TextAreaEditing::Op::Copy);
        break;
    case Qt::Key_X:
        TextAreaEditing::apply(area, TextAreaEditing::Op::Cut);
        break;
    default:
        break;
    }
    return false;
}

// A context-menu event reaches either the area or its viewport; the handlers
// take the point in viewport coordinates.
QPoint viewportPoint(QTextEdit* area, QObject* watched, const QPoint& pos)
{
    return watched == area ? area->viewport()->mapFrom(area, pos) : pos;
}

}  // namespace

bool Window1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == FolderPath)
            return FolderPath_KeyDown(key);
        if (watched == TesterField)
            return TesterField_KeyDown(key);
        if (watched == StatusField)
            return StatusField_KeyDown(key);
        if (watched == TesterTermField)
            return TesterTermField_KeyDown(key);
        if (auto* button = qobject_cast<QPushButton*>(watched);
            button && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (button->isEnabled())
                button->click();
            return true;
        }
    }
    if (event->type() == QEvent::ContextMenu) {
        auto* menu = static_cast<QContextMenuEvent*>(event);
        if (watched == StatusField || watched == StatusField->viewport())
            return StatusField_MouseDown(viewportPoint(StatusField, watched, menu->pos()), true);
        if (watched == TesterTermField || watched == TesterTermField->viewport())
            return TesterTermField_MouseDown(viewportPoint(TesterTermField, watched, menu->pos()), true);
    }
    return QMainWindow::eventFilter(watched, event);
}

void Window1::keyPressEvent(QKeyEvent* event)
{
    Event_KeyDown(*this, event);
    QMainWindow::keyPressEvent(event);
}
