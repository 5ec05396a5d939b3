#pragma once

// One job at a time on the serial link. Sensing, the version check, the
// communications test, a firmware load and the copy job's re-sensing hold it;
// a port change, the terminal's reader or a second job that finds it held is
// refused and says so in a status line. Keys typed while a job holds the
// link wait for the job's end (platform/InputHold.h).

#include <QString>

#include <functional>
#include <memory>

namespace platform {
class JobWait;
}

class LinkGuard {
public:
    // Takes the link for job when it is free; check acquired() before using it.
    explicit LinkGuard(const QString& job);
    ~LinkGuard();
    LinkGuard(const LinkGuard&) = delete;
    LinkGuard& operator=(const LinkGuard&) = delete;

    bool acquired() const { return m_acquired; }

    static bool busy();
    // The job holding the link ("" when free).
    static QString holder();
    // The status line for a refused action.
    static QString refusalText(const QString& action);
    // Runs each time a holder lets the link go, so that what the job left on
    // the line can be told from what comes afterwards.
    static void setReleasedHook(std::function<void()> hook);

private:
    bool m_acquired = false;
    std::unique_ptr<platform::JobWait> m_keys;
};
