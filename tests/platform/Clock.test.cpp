#include "platform/Clock.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <ctime>

#include <unistd.h>

using namespace platform;

namespace {
double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}
}  // namespace

TEST(Clock, DoEventsSleepsWhileIdleInsteadOfSpinning)
{
    QElapsedTimer wall;
    const double cpu0 = cpuSeconds();
    wall.start();
    for (int i = 0; i < 20; ++i)
        doEvents(5);
    const double cpu = cpuSeconds() - cpu0;
    EXPECT_GE(wall.elapsed(), 80);  // 20 passes of about 5 ms each
    EXPECT_LT(cpu, wall.elapsed() / 1000.0 * 0.5) << "the waits used the processor";
}

TEST(Clock, DoEventsReturnsAsSoonAsAnEventWasHandled)
{
    bool fired = false;
    QTimer::singleShot(10, [&] { fired = true; });
    QElapsedTimer wall;
    wall.start();
    // Each call may wait a minute; the timer's event must end the first well
    // before that, however slowly a busy machine runs it.
    while (!fired && wall.elapsed() < 120000)
        doEvents(60000);
    EXPECT_TRUE(fired);
    EXPECT_LT(wall.elapsed(), 30000) << "a call waited out its time with an event handled";
}

TEST(Clock, SleepLetsTimersRunButTakesItsTime)
{
    bool fired = false;
    QTimer::singleShot(5, [&] { fired = true; });
    QElapsedTimer wall;
    wall.start();
    sleepCurrentThread(40);
    EXPECT_GE(wall.elapsed(), 39);
    EXPECT_TRUE(fired);
}

TEST(Clock, TicksAndStampFollowTheVirtualClock)
{
    VirtualClock vc;
    ScopedClock scoped(vc);
    const auto t0 = Ticks();
    sleepCurrentThread(1000);
    EXPECT_EQ(Ticks() - t0, 60);
    EXPECT_EQ(ticksIn(std::chrono::milliseconds(500)), 30);
    EXPECT_EQ(ticksIn(Tick{5}), 5) << "a whole number of ticks that is no whole number of ms";
    // 12:00:00 plus the one second the clock starts at, plus the sleep.
    EXPECT_EQ(timeOfDayStamp(), "12:00:02 ");
    vc.advance((9 * 3600 + 5 * 60 + 1) * 1000.0);
    EXPECT_EQ(timeOfDayStamp(), "21:05:03 ");
}

TEST(Clock, PauseOnADescriptorEndsWhenInputArrivesAndOtherwiseTakesItsTime)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const auto never = [] { return false; };

    // A byte is there: the pause ends at once, after one pass of events.
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    QElapsedTimer wall;
    wall.start();
    realClock().pauseUntil(60000, never, fds[0], UserInput::Held);
    EXPECT_LT(wall.elapsed(), 30000) << "the pause waited out its time with a byte waiting";
    EXPECT_TRUE(fired);
    char c;
    ASSERT_EQ(::read(fds[0], &c, 1), 1);

    // Nothing comes, then the other end hangs up: the whole pause each time,
    // sleeping rather than spinning on the descriptor.
    for (bool hangUp : {false, true}) {
        SCOPED_TRACE(hangUp ? "hung up" : "silent");
        if (hangUp)
            ::close(fds[1]);
        const double cpu0 = cpuSeconds();
        wall.restart();
        realClock().pauseUntil(60, never, fds[0], UserInput::Held);
        EXPECT_GE(wall.elapsed(), 59);
        EXPECT_LT(cpuSeconds() - cpu0, wall.elapsed() / 1000.0 * 0.5) << "the pause used the processor";
    }
    ::close(fds[0]);
}
