// Editing commands of the activity log and the terminal: both are read-only
// to typing, yet their contextual menus and Ctrl keys cut, paste and delete.
#include <QTextEdit>

#include "platform/TextAreaEditing.h"
#include "ui/main/Window1.h"

namespace {

QPoint globalFromViewport(QTextEdit* area, const QPoint& at) { return area->viewport()->mapToGlobal(at); }

}  // namespace

bool Window1::StatusField_MouseDown(const QPoint& at, bool contextual)
{
    if (!contextual)
        return false;
    return TextAreaEditing::contextClick(StatusField, globalFromViewport(StatusField, at),
                                         TextAreaEditing::mainWindowArea());
}

bool Window1::StatusField_KeyDown(QKeyEvent* key)
{
    return TextAreaEditing::commandKey(StatusField, key, TextAreaEditing::mainWindowArea());
}

bool Window1::TesterTermField_MouseDown(const QPoint& at, bool contextual)
{
    if (!contextual)
        return false;
    return TextAreaEditing::contextClick(TesterTermField, globalFromViewport(TesterTermField, at),
                                         TextAreaEditing::mainWindowArea());
}

bool Window1::TesterTermField_KeyDown(QKeyEvent* key)
{
    return TextAreaEditing::commandKey(TesterTermField, key, TextAreaEditing::mainWindowArea());
}
