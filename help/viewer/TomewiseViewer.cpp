#include "help/viewer/TomewiseViewer.h"

#include "core/MenuBar1.h"
#include "help/engine/TomewiseGlobals.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>

void TomewiseViewer::registerWithEngine()
{
    help::setViewerMaker([]() -> HelpViewer* { return new TomewiseViewer; });
}

TomewiseViewer::TomewiseViewer()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("HelpWindow");
    setWindowTitle("Help");
    setMenuBar(MenuBar1::build(this));
    m_view = new QTextBrowser(this);
    m_view->setOpenExternalLinks(true);
    setCentralWidget(m_view);
    resize(700, 400);
}

void TomewiseViewer::takeSettings(const HelpSettings& settings) { m_settings = settings; }
void TomewiseViewer::setTitle(const QString& title) { setWindowTitle(title); }

void TomewiseViewer::CustomizeHelp()
{
    m_StartError = false;
    if (!QFileInfo(m_settings.HelpFolder).isDir()) {
        TomewiseGlobals::TWError("The help folder \"" + m_settings.HelpFolder + "\" is missing.");
        m_StartError = true;
    }
    m_view->setSearchPaths({m_settings.HelpFolder});
}

void TomewiseViewer::Show() { show(); }

void TomewiseViewer::OpenPage(const QString& page)
{
    const QString target = page.isEmpty() ? m_settings.HomePage : page;
    if (QFileInfo(target).isFile())
        m_view->setSource(QUrl::fromLocalFile(target));
}

void TomewiseViewer::OpenSearch(const QString&) { OpenPage(QString()); }

void TomewiseViewer::setFrame(int top, int left, int width, int height) { setGeometry(left, top, width, height); }

void TomewiseViewer::Close() { close(); }
