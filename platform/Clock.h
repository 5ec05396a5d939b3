#pragma once

// Time and waiting. Serial and FTP waits read time and pause through the
// current Clock, so tests can run the long worst cases in virtual time.

#include "platform/InputHold.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Microseconds from a fixed, monotonic origin.
    virtual double microseconds() = 0;
    // The local date and time of day.
    virtual QDateTime now() = 0;
    // Pause the program's thread for ms. Windows keep repainting meanwhile,
    // but user input is held until input may run again (InputHold.h).
    virtual void sleep(int ms) = 0;
    // Let pending events run for up to ms (-1: one pass without waiting).
    virtual void doEvents(int ms) = 0;
    // Pause for up to ms as sleep does (as doEvents does when input runs), and
    // end early once ready() holds. fd, when not -1, is the descriptor whose
    // input ready() waits for: a clock in real time sleeps on it with poll(2)
    // and wakes the moment a byte arrives. This version looks every
    // millisecond, which is what a clock in virtual time needs.
    virtual void pauseUntil(int ms, const std::function<bool()>& ready, int fd, UserInput input);
};

// The clock in force; the real one unless a test installed another.
Clock& clock();
// Install a clock (nullptr restores the real one). The caller keeps ownership.
void setClock(Clock* clock);

// The real clock: steady_clock, local time, and Qt's event loop.
Clock& realClock();

// 1/60 s counter and microsecond clock.
std::int64_t Ticks();
double Microseconds();
// The 1/60 s unit that the waits count in.
using Tick = std::chrono::duration<std::int64_t, std::ratio<1, 60>>;
// Ticks in a duration: the one conversion for the waits that count in ticks
// (whole ticks stay exact, so Tick{5} and 500ms both come out as stated).
constexpr std::int64_t ticksIn(std::chrono::duration<double, std::milli> d)
{
    return std::chrono::round<Tick>(d).count();
}

// "HH:MM:SS " (24-hour, then one blank) of the clock's time of day.
QString timeOfDayStamp();

// Pause for ms holding user input (InputHold.h); windows still repaint and
// timers, sockets and serial notifications run meanwhile. A caller that
// must see a byte at once polls in short pauses (the device code does).
void sleepCurrentThread(int ms);
inline void sleepCurrentThread(std::chrono::milliseconds d) { sleepCurrentThread(int(d.count())); }

// ms < 0: one pass of pending events. ms >= 0: let events run until some were
// handled or ms passed, sleeping (never spinning) while idle.
void doEvents(int ms);

// A clock that only moves when told to or when the program sleeps; doEvents
// runs one real pass of events and then advances by the asked time.
class VirtualClock : public Clock {
public:
    double microseconds() override { return m_us; }
    QDateTime now() override { return m_start.addMSecs(static_cast<qint64>(m_us / 1000)); }
    void sleep(int ms) override;
    void doEvents(int ms) override;
    void advance(double ms) { m_us += ms * 1000.0; }
    // Called after every sleep and doEvents, after time moved; tests use it to
    // make a scripted peer answer at a given virtual moment.
    std::function<void()> onTimePassed;

private:
    double m_us = 1'000'000.0;
    QDateTime m_start = QDateTime(QDate(2026, 1, 1), QTime(12, 0, 0));
};

// Installs a clock for one scope.
class ScopedClock {
public:
    explicit ScopedClock(Clock& c) { setClock(&c); }
    ~ScopedClock() { setClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace platform
