/*
 * Wraps the main window's link, asking link() for it anew in each call, so that callers need no
 * null checks: without a link, actions do nothing, reads come back empty and write answers false.
 */
#include "device/LinkIO.h"

#include "device/DevicePorts.h"
#include "device/Wire.h"
#include "platform/Clock.h"
#include "platform/Text.h"

namespace device::io {

void flush()
{
    if (auto* l = link())
        l->Flush();
}

bool write(const QByteArray& bytes)
{
    auto* l = link();
    return l && l->Write(bytes);
}

QByteArray read(int n)
{
    auto* l = link();
    return l ? l->Read(n) : QByteArray();
}

QByteArray readAll()
{
    auto* l = link();
    return l ? l->ReadAll() : QByteArray();
}

void setBaud(int rateIndex)
{
    if (auto* l = link())
        l->setBaud(rateIndex);
}

void reset()
{
    if (auto* l = link())
        l->Reset();
}

bool linkOpen()
{
    auto* l = link();
    return l && l->isOpen();
}

void pollUntil(std::chrono::duration<double, std::milli> limit, const std::function<bool()>& take,
               platform::UserInput input)
{
    const auto start = platform::Ticks();
    const auto limitTicks = platform::ticksIn(limit);
    const auto inputWaits = [] {
        auto* l = link();
        return l && l->hasInput();
    };
    do {
        auto* l = link();
        // take runs before the time and link tests, so a byte that came in during the last pause
        // still counts, and even a zero limit gets one look.
        platform::clock().pauseUntil(int(wire::kPoll.count()), inputWaits, l ? l->descriptor() : -1, input);
    } while (!take() && platform::Ticks() - start <= limitTicks && linkOpen());
}

QString text(const QByteArray& bytes) { return platform::fromLatin1(bytes); }

}  // namespace device::io
