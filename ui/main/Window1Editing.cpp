// Stubs until this area is built.
#include "ui/main/Window1.h"

#include <QTabWidget>

bool Window1::StatusField_MouseDown(const QPoint&, bool) { return false; }
bool Window1::StatusField_KeyDown(QKeyEvent*) { return false; }
bool Window1::TesterTermField_MouseDown(const QPoint&, bool) { return false; }
bool Window1::TesterTermField_KeyDown(QKeyEvent*) { return false; }
