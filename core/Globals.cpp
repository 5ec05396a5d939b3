/*
 * Keeps the latest status line and time stamp in shared state and passes them to a view when one
 * is registered.
 */
#include "core/Globals.h"

#include "platform/Clock.h"

namespace Globals {

namespace {
StatusView* g_view = nullptr;
}

void setStatusView(StatusView* view) { g_view = view; }
StatusView* statusView() { return g_view; }

void updateTimeStamp() { mTIMESTAMP = platform::timeOfDayStamp(); }

void SetStatusText(const QString& message, bool verboseOnly)
{
    if (g_view)
        g_view->UpdateTimeStamp();
    else
        updateTimeStamp();
    // A suppressed line leaves m_StatusMsg as it was, though the stamp has moved.
    if (!(verboseOnly && !m_Verbose)) {
        m_StatusMsg = message;
        if (g_view)
            g_view->SetStatus();
    }
    platform::doEvents(-1);
}

}  // namespace Globals
