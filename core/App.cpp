/*
 * Sets up the help side at start-up and passes waits on to the platform layer. The engine maker
 * must be set before Event_Open runs, which otherwise fixes only the help folder.
 */
#include "core/App.h"

#include "core/Globals.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

namespace {
std::function<void()> g_engineMaker;
}

App& App::instance()
{
    static App app;
    return app;
}

void App::setEngineMaker(std::function<void()> maker) { g_engineMaker = std::move(maker); }

QString App::helpFolderFor(const QString& executableFile)
{
    // The path loses the file name, then the last folder: /a/Contents/MacOS/app gives /a/Contents,
    // and so /a/Contents/Resources/Help.
    const QDir contents = QFileInfo(QFileInfo(executableFile).absolutePath()).dir();
    return QDir::cleanPath(contents.absolutePath() + "/Resources/Help");
}

void App::Event_Open()
{
    // The help folder first: the main window, made inside the engine's
    // construction, shows the licence from it at the first start.
    Globals::appHelpFolder = helpFolderFor(ExecutableFile());
    if (g_engineMaker)
        g_engineMaker();
}

void App::DoEvents(int ms) { platform::doEvents(ms); }
void App::SleepCurrentThread(int ms) { platform::sleepCurrentThread(ms); }

QString App::ShortVersion()
{
    // Without a version set on the application, the compiled-in one is used.
    const QString v = QCoreApplication::applicationVersion();
    return v.isEmpty() ? QStringLiteral(QM27DT_VERSION) : v;
}

void App::setAutoQuit(bool on)
{
    if (qApp)
        QApplication::setQuitOnLastWindowClosed(on);
}

QString App::ExecutableFile() { return QCoreApplication::applicationFilePath(); }
