// Keyboard and mouse events of the window's text controls, routed to the
// handlers named after the control and event.
#include "ui/main/Window1.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTextEdit>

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
    }
    if (event->type() == QEvent::ContextMenu) {
        auto* menu = static_cast<QContextMenuEvent*>(event);
        if (watched == StatusField || watched == StatusField->viewport())
            return StatusField_MouseDown(menu->pos(), true);
        if (watched == TesterTermField || watched == TesterTermField->viewport())
            return TesterTermField_MouseDown(menu->pos(), true);
    }
    return QMainWindow::eventFilter(watched, event);
}

void Window1::keyPressEvent(QKeyEvent* event) { QMainWindow::keyPressEvent(event); }
