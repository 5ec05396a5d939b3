#include "ui/main/JobScope.h"

#include "core/Globals.h"

#include <QPushButton>

namespace {
// Set only between a job's start and its end.
const JobScope* g_running = nullptr;
std::function<void()> g_endedHook;
// Whether the job (or the start-up check before the first job) said that clicks are not taken.
bool g_clicksNoted = false;
}  // namespace

JobScope::JobScope(const QString& job, const QString& action, std::initializer_list<QPushButton*> held)
{
    if (running()) {
        Globals::SetStatusText(refusalText(action), false);
        return;
    }
    m_link = std::make_unique<LinkGuard>(job);
    m_started = true;
    g_running = this;
    g_clicksNoted = false;
    for (QPushButton* b : held) {
        b->setEnabled(false);
        m_held.append(b);
    }
}

JobScope::~JobScope()
{
    if (!m_started)
        return;
    g_running = nullptr;
    g_clicksNoted = false;
    m_link.reset();
    for (const QPointer<QPushButton>& b : std::as_const(m_held))
        if (b)
            b->setEnabled(true);
    if (g_endedHook)
        g_endedHook();
}

// The opening's sensing holds the link without being a job of its own.
bool JobScope::running() { return g_running != nullptr || LinkGuard::busy(); }

// A running job holds the link under its own name.
QString JobScope::refusalText(const QString& action) { return LinkGuard::refusalText(action); }

bool JobScope::refuse(const QString& action)
{
    if (!running())
        return false;
    Globals::SetStatusText(refusalText(action), false);
    return true;
}

bool JobScope::holds(const QPushButton* b)
{
    if (!g_running)
        return false;
    for (const QPointer<QPushButton>& held : g_running->m_held)
        if (held == b)
            return true;
    return false;
}

void JobScope::setEndedHook(std::function<void()> hook) { g_endedHook = std::move(hook); }

void JobScope::clicksNotTaken()
{
    if (g_clicksNoted)
        return;
    g_clicksNoted = true;
    // The waits that hold input are those of the jobs on the link.
    const QString job = LinkGuard::holder();
    Globals::SetStatusText(job.isEmpty() ? QString("Clicks are not taken while the program waits.")
                                         : "Clicks are not taken while " + job + " runs.",
                           false);
}
