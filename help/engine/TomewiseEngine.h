#pragma once

// The help engine: made once at start-up, it remembers where help windows
// open (beside the main window) and shows help pages from the help folder.

#include <QString>

#include <memory>

class TomewiseEngine {
public:
    // Reads the main window's position, which makes the main window on first
    // use (its whole opening runs here at start-up), then takes the help folder.
    TomewiseEngine();

    // Absolute path of the help folder (Resources/Help).
    QString HelpFolder;
    // Where the next help window opens.
    int m_windowLeft = 0;
    int m_windowTop = 0;

    // Closes any open help window and opens a new one on page (an absolute path).
    // When the help folder or the page is missing, the help error dialog
    // is shown instead and no window opens.
    void Run(const QString& page);

    // The open help window, or nullptr.
    static class QWidget* helpWindow();
};

namespace TomewiseGlobals {
inline std::unique_ptr<TomewiseEngine> Tomewise;
// The help error dialog: a beep, then the fixed headline with the explanation.
void TWError(const QString& explanation);
}  // namespace TomewiseGlobals
