// The menu commands the main window answers.
#include "ui/main/Window1.h"

#include "core/App.h"
#include "core/MenuBar1.h"
#include "help/engine/TomewiseEngine.h"
#include "platform/Effects.h"
#include "ui/dialogs/AboutWindow.h"
#include "ui/dialogs/CommandMacroWin.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

// Connects menu items to the main window by name and carries out the commands. A chosen item's
// name is looked up in a table, and the matching method runs on the window that exists at that
// moment. The method's result goes back to the menu code. Commands that flip a setting change the
// global first and then have the menu bar bring its check marks in line.
void Window1::AddMenuHandlers()
{
    MenuBar1::setHandler([](const QString& name) {
        Window1* w = Window1::existing();
        if (!w)
            return false;
        // Built once, at the first command that finds a window. Names are compared exactly, letter
        // case included, so an entry must match the menu's spelling.
        static const QList<QPair<QString, bool (Window1::*)()>> kHandlers = {
            {"HelpAboutQM27DTUtil", &Window1::_HelpAboutQM27DTUtil_Action},
            {"HelpReleaseNotes", &Window1::_HelpReleaseNotes_Action},
            {"HelpQM27DTUtilHelp", &Window1::_HelpQM27DTUtilHelp_Action},
            {"ViewVerboseLogging", &Window1::_ViewVerboseLogging_Action},
            {"FileExit", &Window1::_FileExit_Action},
            {"EditCommandMacros", &Window1::_EditCommandMacros_Action},
            {"ViewTrace", &Window1::_ViewTrace_Action},
            {"BrowserHelp", &Window1::_BrowserHelp_Action},
        };
        for (const auto& [item, handler] : kHandlers)
            if (item == name)
                return (w->*handler)();
        return false;
    });
}

bool Window1::_HelpAboutQM27DTUtil_Action()
{
    AboutWindow::instance().Show();
    MenuBar1::syncChecks();
    return false;
}

bool Window1::_HelpReleaseNotes_Action() { return ShowReleaseNotes(); }

bool Window1::_HelpQM27DTUtilHelp_Action()
{
    // Without a help engine the command does nothing.
    if (TomewiseGlobals::Tomewise)
        TomewiseGlobals::Tomewise->Run(QDir(TomewiseGlobals::Tomewise->HelpFolder).filePath("QM27DTUtility.htm"));
    return false;
}

bool Window1::_ViewVerboseLogging_Action()
{
    Globals::m_Verbose = !Globals::m_Verbose;
    MenuBar1::syncChecks();
    return false;
}

bool Window1::_FileExit_Action()
{
    // This passes through closeEvent, which puts the closing off while a job runs.
    close();
    return false;
}

bool Window1::_EditCommandMacros_Action()
{
    CommandMacroWin::instance().Show();
    return false;
}

bool Window1::_ViewTrace_Action()
{
    Globals::m_TraceMode = !Globals::m_TraceMode;
    // The logging rule does not read the setting by itself, so it is set anew after each flip.
    followTraceMode();
    MenuBar1::syncChecks();
    return false;
}

void Window1::followTraceMode()
{
    // The key hold traces its phases on a logging category of its own: the
    // platform layer doesn't read the program's settings.
    QLoggingCategory::setFilterRules(QStringLiteral("qm27dt.input.hold.debug=") +
                                     (Globals::m_TraceMode ? QStringLiteral("true") : QStringLiteral("false")));
}

bool Window1::_BrowserHelp_Action()
{
    // The "Help" folder beside the program's own folder, not the bundled resources.
    const QString appFolder = QFileInfo(QFileInfo(App::ExecutableFile()).absolutePath()).absolutePath();
    // Taking the parent twice drops the file name and then its folder: /opt/tool/bin/app leads to
    // /opt/tool/Help/QM27DTUtility.htm.
    platform::OpenWithDesktop(QUrl::fromLocalFile(appFolder + "/Help/QM27DTUtility.htm"));
    return false;
}
