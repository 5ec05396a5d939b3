#include "platform/Clock.h"

#include "platform/InputHold.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cerrno>
#include <thread>

#include <poll.h>

namespace platform {

namespace {

class RealClock : public Clock {
public:
    double microseconds() override
    {
        using namespace std::chrono;
        return double(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count()) / 1000.0;
    }
    QDateTime now() override { return QDateTime::currentDateTime(); }

    void sleep(int ms) override
    {
        if (ms <= 0)
            return;
        if (!QCoreApplication::instance()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return;
        }
        // A local loop that ends when the timer fires. User input is held;
        // paints, timers, sockets and serial notifications run, so the
        // desktop never sees the program hang during a long serial wait.
        InputHold hold(1);
        QEventLoop loop;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(ms);
        loop.exec();
    }

    void doEvents(int ms) override
    {
        if (!QCoreApplication::instance())
            return;
        releaseHeldInput();
        if (ms < 0) {
            QCoreApplication::processEvents();
            return;
        }
        // The timer guarantees an event within ms, so waiting for "more
        // events" returns after the first batch handled or after ms.
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        timer.start(ms);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        timer.stop();
    }

    void pauseUntil(int ms, const std::function<bool()>& ready, int fd, UserInput input) override
    {
        if (fd < 0 || !QCoreApplication::instance()) {
            Clock::pauseUntil(ms, ready, fd, input);
            return;
        }
        using namespace std::chrono;
        const auto end = steady_clock::now() + milliseconds(ms);
        for (;;) {
            // Paints, timers and sockets get a pass before the line is
            // watched; user input only where the caller allows it.
            if (input == UserInput::Runs) {
                releaseHeldInput();
                QCoreApplication::processEvents();
            } else {
                InputHold hold;
                QCoreApplication::processEvents();
            }
            if (ready())
                return;
            const auto left = ceil<milliseconds>(end - steady_clock::now()).count();
            if (left <= 0)
                return;
            pollfd p{fd, POLLIN, 0};
            const int r = ::poll(&p, 1, int(left));
            if (r == 0 || (r > 0 && (p.revents & POLLIN)))
                return;
            if (r > 0) {
                // Hang-up or error: the link finds out on its next read. Until
                // then the descriptor stays "ready", so poll(2) would spin.
                Clock::pauseUntil(int(left), ready, -1, input);
                return;
            }
            if (errno != EINTR)
                return;
        }
    }
};

RealClock& theRealClock()
{
    static RealClock c;
    return c;
}

Clock* g_clock = nullptr;

}  // namespace

Clock& realClock() { return theRealClock(); }
Clock& clock() { return g_clock ? *g_clock : theRealClock(); }
void setClock(Clock* c) { g_clock = c; }

std::int64_t Ticks() { return static_cast<std::int64_t>(clock().microseconds() * 60.0 / 1'000'000.0); }
double Microseconds() { return clock().microseconds(); }

QString timeOfDayStamp()
{
    // The last 8 characters of "YYYY-MM-DD HH:MM:SS", then one blank.
    const QString sql = clock().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return sql.right(8) + QLatin1Char(' ');
}

void Clock::pauseUntil(int ms, const std::function<bool()>& ready, int, UserInput input)
{
    for (int paused = 0; paused < ms; ++paused) {
        if (input == UserInput::Runs)
            doEvents(1);
        else
            sleep(1);
        if (ready())
            return;
    }
}

void sleepCurrentThread(int ms) { clock().sleep(ms); }
void doEvents(int ms) { clock().doEvents(ms); }

void VirtualClock::sleep(int ms)
{
    if (ms > 0)
        advance(ms);
    if (onTimePassed)
        onTimePassed();
}

void VirtualClock::doEvents(int ms)
{
    if (QCoreApplication::instance()) {
        releaseHeldInput();
        QCoreApplication::processEvents();
    }
    if (ms > 0)
        advance(ms);
    if (onTimePassed)
        onTimePassed();
}

}  // namespace platform
