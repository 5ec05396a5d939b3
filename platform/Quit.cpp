#include "platform/Quit.h"

#include <QCoreApplication>

namespace platform {

namespace {
bool g_quit = false;
}

void requestQuit()
{
    g_quit = true;
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

bool quitRequested() { return g_quit; }
void clearQuitRequest() { g_quit = false; }

}  // namespace platform
