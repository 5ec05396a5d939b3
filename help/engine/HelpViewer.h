#pragma once

// The help window as the engine sees it. The window itself lives in the
// viewer library, which registers its maker; the engine only opens, fills,
// starts, shows and closes it through this interface.

#include <QImage>
#include <QString>

#include <functional>

class QWidget;

// The engine's settings a new help window takes over.
struct HelpSettings {
    bool UseFullTextSearch = false;
    bool ShowSearchHighlights = false;
    bool ShowPrintButton = false;
    bool UseVirtualVolume = false;
    QImage IconCategory;
    QImage IconCategoryOpen;
    QImage IconPage;
    QString FontName;
    QString AltFont;
    int FontSize = 0;
    QString PrintSettings;  // handed over only when the engine holds one
    QString HelpFolder;     // absolute path
    QString HomePage;       // absolute path of the home page; need not exist
};

class HelpViewer {
public:
    virtual ~HelpViewer() = default;

    virtual void takeSettings(const HelpSettings& settings) = 0;
    virtual void setTitle(const QString& title) = 0;
    // Checks that the help can start and reads the contents; StartError()
    // tells when it cannot (the reason has been shown).
    virtual void CustomizeHelp() = 0;
    virtual bool StartError() const = 0;
    virtual void Show() = 0;
    // page: an absolute path, or empty for the home page.
    virtual void OpenPage(const QString& page) = 0;
    virtual void OpenSearch(const QString& text) = 0;
    virtual void setFrame(int top, int left, int width, int height) = 0;
    // Closes the window; its Close event runs also when it was never shown.
    virtual void Close() = 0;
    // The window, for the guarded pointer that finds an open one.
    virtual QWidget* widget() = 0;
};

namespace help {
// The viewer library's maker of a new hidden help window.
using ViewerMaker = std::function<HelpViewer*()>;
void setViewerMaker(ViewerMaker maker);
}  // namespace help
