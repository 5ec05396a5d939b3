// Stubs until this area is built.
#include "ui/main/Window1.h"

#include <QTabWidget>

void Window1::MyShell_Completed() {}
void Window1::MyShell_DataAvailable() {}
void Window1::DoDownload() {}
bool Window1::cURLGetNewVersion(const QStringList&, const QString&, const QString&) { return false; }
