#pragma once

// The help engine: made once at start-up, it holds the help settings and
// opens one help window at a time on a page or a search.

#include "help/engine/HelpViewer.h"
#include "help/engine/PackedHelpBook.h"
#include "help/engine/TomewiseGlobals.h"

#include <QImage>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

class TomewiseEngine {
public:
    // Reads the main window's position first (at start-up that first use makes
    // the main window, whose whole opening runs here), then the row icons,
    // the defaults and the help folder.
    TomewiseEngine();

    // The main window's top-left corner; the program installs it before the
    // engine is made. Asking for it may create the main window.
    static void setMainWindowCorner(std::function<QPoint()> corner);

    // Closes any open help window and opens a new one on page (an absolute
    // path; it need not exist), or on a search for text.
    void Run(const QString& page);
    void RunSearch(const QString& text);
    // Script links end here and run nothing.
    void RunScript(const QString& scriptText);
    // Copies the packed help book of that name (a name without a folder is
    // looked up in the resources folder, beside Help) into a private
    // temporary folder and makes that the help folder; the folder goes with
    // the engine. A book that cannot be read leaves no help folder.
    void VVInitialize(const QString& fileName);

    // The open help window, or nullptr.
    static HelpViewer* openViewer();

    QString HelpFolder;  // absolute path of Resources/Help

    // Protected in spirit: only the engine and the tests read them.
    QImage IconCategory;
    QImage IconCategoryOpen;
    QImage IconPage;
    QString FontName;
    QString AltFont;
    QString PrintSettings;
    QString HomePage;
    QString HelpTitle;
    bool UseVirtualVolume = false;
    bool AutoSet = false;
    bool UseFullTextSearch = false;
    bool ShowSearchHighlights = false;
    bool ShowPrintButton = false;
    int FontSize = 0;

private:
    HelpViewer* startViewer();
    help::PackedHelpBook m_packedBook;
};

namespace TomewiseGlobals {
inline std::unique_ptr<TomewiseEngine> Tomewise;
}
