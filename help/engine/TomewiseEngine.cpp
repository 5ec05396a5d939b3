#include "help/engine/TomewiseEngine.h"

#include "core/Globals.h"
#include "core/MenuBar1.h"
#include "platform/Effects.h"
#include "ui/main/Window1.h"

#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>

namespace {

// The one help window; a new one replaces it at every Run.
QPointer<QMainWindow> g_helpWindow;

}  // namespace

namespace TomewiseGlobals {

void TWError(const QString& explanation)
{
    platform::Beep();
    platform::MsgBox("The Help System encounted a problem.\n\n" + explanation);
}

}  // namespace TomewiseGlobals

TomewiseEngine::TomewiseEngine()
{
    Window1& main = Window1::instance();
    m_windowTop = main.Top() + 80;
    m_windowLeft = main.Left() + 80;
    HelpFolder = Globals::appHelpFolder;
}

QWidget* TomewiseEngine::helpWindow() { return g_helpWindow.data(); }

void TomewiseEngine::Run(const QString& page)
{
    if (g_helpWindow)
        g_helpWindow->close();
    if (!QFileInfo(HelpFolder).isDir()) {
        TomewiseGlobals::TWError("The help folder \"" + HelpFolder + "\" is missing.");
        return;
    }
    if (!QFileInfo(page).isFile()) {
        TomewiseGlobals::TWError("The help page \"" + page + "\" is missing.");
        return;
    }
    auto* window = new QMainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName("HelpWindow");
    window->setWindowTitle("QM27DT Utility Help");
    window->setMenuBar(MenuBar1::build(window));
    auto* view = new QTextBrowser(window);
    view->setOpenExternalLinks(true);
    view->setSearchPaths({HelpFolder});
    view->setSource(QUrl::fromLocalFile(page));
    window->setCentralWidget(view);
    window->setGeometry(m_windowLeft, m_windowTop, 950, 400);
    g_helpWindow = window;
    window->show();
}
