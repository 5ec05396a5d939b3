#pragma once

// The application object: its Open step fixes the help folder and makes the
// help engine (whose construction makes the main window), and it offers the
// waits and the version text the rest of the program uses.

#include <QString>

#include <functional>

class App {
public:
    // The one application object.
    static App& instance();

    // Sets Globals::appHelpFolder from the executable's place, then makes the
    // help engine through the factory set by the program (see setEngineMaker).
    void Event_Open();

    // The help engine's maker; the program's main() sets it. Kept as a hook so
    // the core does not depend on the help subsystem.
    static void setEngineMaker(std::function<void()> maker);

    static void DoEvents(int ms);
    static void SleepCurrentThread(int ms);
    static QString ShortVersion();
    static void setAutoQuit(bool on);
    // The executable's absolute path.
    static QString ExecutableFile();
    // <folder of the executable>/../Resources/Help, not tested for existence.
    static QString helpFolderFor(const QString& executableFile);

private:
    App() = default;
};
