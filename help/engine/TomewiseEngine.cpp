#include "help/engine/TomewiseEngine.h"

#include "core/Globals.h"
#include "ui/main/Window1.h"

TomewiseEngine::TomewiseEngine()
{
    Window1& main = Window1::instance();
    m_windowTop = main.Top() + 80;
    m_windowLeft = main.Left() + 80;
    HelpFolder = Globals::appHelpFolder;
}

void TomewiseEngine::Run(const QString& page) { Q_UNUSED(page); }
