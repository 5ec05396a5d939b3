#pragma once

// What the secondary windows read and write of the main window: the answers
// they give back (agreement, yes/no sheet), the macro texts, the release
// notes and where the main window stands. The main window plugs these in when
// it opens, so this library never depends on it. Without a main window the
// answers go nowhere and read as false or empty.

#include <QRect>
#include <QString>

#include <functional>

namespace dialogs {

struct MainWindowHooks {
    std::function<bool()> agreed;  // the licence agreement's answer
    std::function<void(bool)> setAgreed;
    std::function<void(bool)> setYesResponse;  // the question sheet's answer
    std::function<QString(int)> macroLabel;    // the 16 macro labels and commands
    std::function<QString(int)> macroCommand;
    // Stores macro index's label and command, and relabels its button.
    std::function<void(int, const QString&, const QString&)> setMacro;
    std::function<bool()> showReleaseNotes;
    // The main window's frame while it is on screen, else an empty rectangle.
    std::function<QRect()> shownFrame;
};

// owner names the window that installed them; clearing with another owner
// leaves a newer window's hooks in place.
void setMainWindowHooks(MainWindowHooks hooks, const void* owner);
void clearMainWindowHooks(const void* owner);

bool mainAgreed();
void setMainAgreed(bool on);
void setMainYesResponse(bool on);
QString mainMacroLabel(int index);
QString mainMacroCommand(int index);
void setMainMacro(int index, const QString& label, const QString& command);
bool showMainReleaseNotes();
QRect mainShownFrame();

}  // namespace dialogs
