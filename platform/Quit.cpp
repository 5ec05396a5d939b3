/*
 * Keeps two flags for the whole process, one for a quit asked for and one for a quit held up.
 * Asking sets the first, settles the second and queues the application's quit.
 */
#include "platform/Quit.h"

#include <QCoreApplication>

namespace platform {

namespace {
bool g_quit = false;
bool g_deferred = false;
}  // namespace

void requestQuit()
{
    g_quit = true;
    g_deferred = false;
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

bool quitRequested() { return g_quit; }

void clearQuitRequest()
{
    g_quit = false;
    g_deferred = false;
}

void deferQuit() { g_deferred = true; }
bool quitDeferred() { return g_deferred; }
void dropDeferredQuit() { g_deferred = false; }

}  // namespace platform
