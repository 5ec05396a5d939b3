// What the secondary windows reach of the main window, plugged in here.
#include "ui/main/Window1.h"

#include "help/engine/TomewiseEngine.h"
#include "ui/dialogs/MainWindowHooks.h"

#include <QPushButton>

// Hands the secondary windows a set of callbacks into the main window's state, and gives the help
// engine a way to ask where the window stands. The lambdas read the members when called, so later
// changes to macros, consent or geometry are seen. Event_Open wires the dialogs before it loads
// the macro texts.
void Window1::wireDialogHooks()
{
    dialogs::MainWindowHooks hooks;
    hooks.agreed = [this] { return m_Agree; };
    hooks.setAgreed = [this](bool on) { m_Agree = on; };
    hooks.setYesResponse = [this](bool on) { m_MyYesWindowResponse = on; };
    // An index outside the list yields an empty string here, not an out-of-range access.
    hooks.macroLabel = [this](int i) { return mCommandMacroButtonText.value(i); };
    hooks.macroCommand = [this](int i) { return mCommandMacroCommandText.value(i); };
    hooks.setMacro = [this](int i, const QString& label, const QString& command) {
        if (i < 0 || i >= int(CommandMacroButton.size()))
            return;
        // The window keeps 16 entries; a shorter list is filled up rather than overrun.
        while (mCommandMacroButtonText.size() <= i)
            mCommandMacroButtonText.append(QString());
        // The command list is filled up separately, as its length may differ: with 3 entries and i
        // = 5 it grows to 6.
        while (mCommandMacroCommandText.size() <= i)
            mCommandMacroCommandText.append(QString());
        mCommandMacroButtonText[i] = label;
        mCommandMacroCommandText[i] = command;
        if (QPushButton* b = CommandMacroButton[i])
            b->setText(label);
    };
    hooks.showReleaseNotes = [this] { return ShowReleaseNotes(); };
    hooks.shownFrame = [this] { return isVisible() ? geometry() : QRect(); };
    dialogs::setMainWindowHooks(std::move(hooks), this);
}

void Window1::wireHelpEngine()
{
    TomewiseEngine::setMainWindowCorner([] {
        const Window1& w = Window1::instance();
        return QPoint(w.Left(), w.Top());
    });
}
