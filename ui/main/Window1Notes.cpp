// Stubs until this area is built.
#include "ui/main/Window1.h"

#include <QTabWidget>

void Window1::GetOSVersion() {}
bool Window1::ShowReleaseNotes() { return false; }
void Window1::MyMsgBox(const QString&) {}
