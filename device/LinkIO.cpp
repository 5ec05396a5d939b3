#include "device/LinkIO.h"

#include "device/DevicePorts.h"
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

void pollPause(int ms, bool runEvents)
{
    for (int slept = 0; slept < ms; ++slept) {
        if (runEvents)
            platform::doEvents(1);
        else
            platform::sleepCurrentThread(1);
        auto* l = link();
        if (l && l->hasInput())
            return;
    }
}

QString text(const QByteArray& bytes) { return platform::fromLatin1(bytes); }

}  // namespace device::io
