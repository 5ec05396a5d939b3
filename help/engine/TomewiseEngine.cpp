/*
 * Holds the help defaults and runs the life of the single help window. Run and RunSearch both go
 * through startViewer, which closes the open window, makes a viewer, gives it the settings and
 * shows it; only then is the page or search opened. The window is tracked in file-level variables,
 * where g_window tells whether g_viewer may be used. The viewer maker must be installed before the
 * first Run, or no window opens.
 */
#include "help/engine/TomewiseEngine.h"

#include "core/Globals.h"
#include "help/engine/HelpPictures.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

namespace {

std::function<QPoint()> g_mainCorner;
help::ViewerMaker g_viewerMaker;

// At most one help window: Run always closes the open one first.
QPointer<QWidget> g_window;
// Use it only while g_window is set: the QPointer clears itself when the widget is destroyed, this
// plain pointer does not.
HelpViewer* g_viewer = nullptr;

}  // namespace

namespace help {
void setViewerMaker(ViewerMaker maker) { g_viewerMaker = std::move(maker); }
}  // namespace help

void TomewiseEngine::setMainWindowCorner(std::function<QPoint()> corner) { g_mainCorner = std::move(corner); }

HelpViewer* TomewiseEngine::openViewer() { return g_window ? g_viewer : nullptr; }

TomewiseEngine::TomewiseEngine()
{
    // While this is true, Run and RunSearch leave the window's frame alone and do not call
    // setFrame.
    AutoSet = true;
    TomewiseGlobals::TWHelpWidth = 950;
    TomewiseGlobals::TWHelpHeight = 400;
    // The first use of the main window makes it; its opening runs inside this call.
    const QPoint corner = g_mainCorner ? g_mainCorner() : QPoint();
    // The window is offset 80 points from the main window: a corner at x 100, y 50 gives left 180
    // and top 130.
    TomewiseGlobals::TWHelpTop = corner.y() + 80;
    TomewiseGlobals::TWHelpLeft = corner.x() + 80;
    // Read once: a row icon missing now stays missing for the whole run.
    IconCategory = help::bookblue();
    IconCategoryOpen = help::bookblueopen();
    IconPage = help::docwhite();
    FontName = "Arial";
    AltFont = "Helvetica";
    FontSize = 11;
    UseFullTextSearch = true;
    ShowSearchHighlights = true;
    ShowPrintButton = false;
    UseVirtualVolume = false;
    // Globals::appHelpFolder is copied here, so it must be set before the engine is made.
    if (UseVirtualVolume)
        VVInitialize(help::kBookFileName);
    else
        HelpFolder = Globals::appHelpFolder;
    HomePage = "QM27DTUtility.htm";
    HelpTitle = "QM27DT Utility Help";
}

HelpViewer* TomewiseEngine::startViewer()
{
    // Both variables are cleared before Close, so code that runs during the closing gets nullptr
    // from openViewer.
    if (g_window) {
        HelpViewer* old = g_viewer;
        g_window.clear();
        g_viewer = nullptr;
        old->Close();
    }
    if (!g_viewerMaker)
        return nullptr;
    HelpViewer* viewer = g_viewerMaker();
    if (!viewer)
        return nullptr;
    HelpSettings s;
    s.UseFullTextSearch = UseFullTextSearch;
    s.ShowSearchHighlights = ShowSearchHighlights;
    s.ShowPrintButton = ShowPrintButton;
    s.UseVirtualVolume = UseVirtualVolume;
    s.IconCategory = IconCategory;
    s.IconCategoryOpen = IconCategoryOpen;
    s.IconPage = IconPage;
    s.FontName = FontName;
    s.AltFont = AltFont;
    s.FontSize = FontSize;
    // Empty print settings leave the default of HelpSettings in place.
    if (!PrintSettings.isEmpty())
        s.PrintSettings = PrintSettings;
    s.HelpFolder = HelpFolder;
    // Without a help folder the home page is left empty, since QDir with an empty path would mean
    // the current directory.
    s.HomePage = HelpFolder.isEmpty() ? QString() : QDir(HelpFolder).filePath(HomePage);
    viewer->takeSettings(s);
    viewer->setTitle(HelpTitle);
    viewer->CustomizeHelp();
    // Tested before the viewer is recorded, so one that failed to start does not become the open
    // window.
    if (viewer->StartError()) {
        viewer->Close();
        return nullptr;
    }
    g_window = viewer->widget();
    g_viewer = viewer;
    viewer->Show();
    return viewer;
}

void TomewiseEngine::Run(const QString& page)
{
    HelpViewer* viewer = startViewer();
    if (!viewer)
        return;
    viewer->OpenPage(page);
    // g_window is tested again because the window may have gone while the page was opening.
    if (!AutoSet && g_window)
        viewer->setFrame(TomewiseGlobals::TWHelpTop, TomewiseGlobals::TWHelpLeft, TomewiseGlobals::TWHelpWidth,
                         TomewiseGlobals::TWHelpHeight);
}

void TomewiseEngine::RunSearch(const QString& text)
{
    HelpViewer* viewer = startViewer();
    if (!viewer)
        return;
    viewer->OpenSearch(text);
    if (!AutoSet && g_window)
        viewer->setFrame(TomewiseGlobals::TWHelpTop, TomewiseGlobals::TWHelpLeft, TomewiseGlobals::TWHelpWidth,
                         TomewiseGlobals::TWHelpHeight);
}

void TomewiseEngine::RunScript(const QString&) {}

void TomewiseEngine::VVInitialize(const QString& fileName)
{
    // For a folder "/r/Help", dir() is "/r", so a relative name is looked up in "/r". This needs a
    // path without a trailing slash.
    const QString book =
        QFileInfo(fileName).isAbsolute() ? fileName : QFileInfo(Globals::appHelpFolder).dir().filePath(fileName);
    HelpFolder = m_packedBook.extract(book);
    // The window is closed before the error is shown, because the dialog blocks until it is
    // dismissed.
    if (HelpFolder.isEmpty() && g_window) {
        HelpViewer* old = g_viewer;
        g_window.clear();
        g_viewer = nullptr;
        old->Close();
    }
    if (!m_packedBook.error().isEmpty())
        TomewiseGlobals::TWError(m_packedBook.error());
}
