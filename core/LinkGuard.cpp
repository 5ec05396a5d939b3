/*
 * Lends the link to the first guard made until that guard is destroyed; one made meanwhile stays
 * unacquired and releases nothing.
 */
#include "core/LinkGuard.h"

#include "platform/InputHold.h"

namespace {
QString g_holder;
bool g_busy = false;
std::function<void()> g_releasedHook;
}  // namespace

LinkGuard::LinkGuard(const QString& job)
{
    if (!g_busy) {
        g_busy = true;
        g_holder = job;
        m_acquired = true;
        m_keys = std::make_unique<platform::JobWait>();
    }
}

LinkGuard::~LinkGuard()
{
    if (m_acquired) {
        // Freed before the hook runs, so the hook finds busy() false; m_keys goes only after this
        // body.
        g_busy = false;
        g_holder.clear();
        if (g_releasedHook)
            g_releasedHook();
    }
}

bool LinkGuard::busy() { return g_busy; }
QString LinkGuard::holder() { return g_holder; }

QString LinkGuard::refusalText(const QString& action)
{
    return action + " is not possible now: " + g_holder + " is running.";
}

void LinkGuard::setReleasedHook(std::function<void()> hook) { g_releasedHook = std::move(hook); }
