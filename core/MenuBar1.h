#pragma once

// The program's one menu bar: File, View and Help. A Qt menu bar cannot be
// shared between windows, so every window gets its own copy built from the
// one description below; all copies route their commands by item name to the
// one handler the main window registers, and the View check marks follow the
// shared settings in every copy.

#include <QString>

#include <functional>

class QMenuBar;
class QWidget;
class QAction;

class MenuBar1 {
public:
    // Builds a copy of the menu bar for window (owned by it) and returns it.
    static QMenuBar* build(QWidget* window);

    // The handler commands reach by item name ("ViewTrace", "HelpReleaseNotes", ...);
    // it answers whether it handled the command.
    using Handler = std::function<bool(const QString& itemName)>;
    static void setHandler(Handler handler);

    // Runs the command of that item name as if chosen from a menu.
    static bool dispatch(const QString& itemName);

    // Brings every copy's check marks in line with Globals::m_TraceMode and m_Verbose.
    static void syncChecks();

    // The action of an item in a built bar, found by name (tests and the windows use it).
    static QAction* findAction(QMenuBar* bar, const QString& itemName);

    // File > Quit: closes every window first (so the main window saves the
    // preferences), then quits when they all closed. When one refused (a job
    // runs), the quit waits for the job's end (platform::deferQuit).
    static void quit();
};
