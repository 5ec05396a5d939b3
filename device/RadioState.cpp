/*
 * Probes the module in a fixed order: line speed, then firmware state, then version. Refresh
 * repeats that sequence, and each step relies on what the one before left in Globals: the version
 * query is refused unless the status is Main. SendReadCommand leaves its value in strResult, which
 * the next exchange overwrites, so it must be read before then.
 */
#include "device/RadioState.h"

#include "core/Globals.h"
#include "device/LinkIO.h"
#include "device/Wire.h"
#include "platform/Clock.h"
#include "platform/Text.h"

using platform::ieq;
namespace io = device::io;

namespace RadioState {

// A state other than the two named here also wipes the line speed and versions, so no earlier
// result outlasts a failed search.
bool setStatus(const QString& state)
{
    Globals::m_FirmwareStatus = state;
    if (ieq(state, "BootLoader") || ieq(state, "Main"))
        return true;
    Globals::m_dwBaudRate = 0;
    Globals::m_dwMcuVersion = 0;
    Globals::m_strMcuVersion = "--";
    for (double* n :
         {&Globals::m_dwAuxVersion, &Globals::m_dwDspVersion, &Globals::m_dwDvrVersion, &Globals::m_dwFpfVersion})
        *n = 0;
    for (QString* s :
         {&Globals::m_strAuxVersion, &Globals::m_strDspVersion, &Globals::m_strDvrVersion, &Globals::m_strFpfVersion})
        *s = "--";
    return false;
}

// rate is only recorded on success; the line itself is set to kModuleRateIndex. On failure found
// keeps the caller's value.
bool TestBaudRate(double rate, bool& found)
{
    io::flush();
    io::setBaud(wire::kModuleRateIndex);
    io::reset();
    io::write(wire::kLineSpeedProbe);
    QString reply;
    io::pollUntil(
        wire::kLineSpeedReplyLimit,
        [&reply] {
            reply += io::text(io::readAll());
            return !reply.isEmpty();
        },
        platform::UserInput::Held);
    io::flush();
    // The wait stops at the first bytes to arrive, so a ';' that comes in a later piece doesn't
    // count.
    if (!reply.contains(';'))
        return false;
    Globals::m_dwBaudRate = rate;
    found = true;
    return true;
}

double SenseBaudRate(int tries)
{
    bool found = false;
    Globals::m_dwBaudRate = 0;
    // A count below 1 would never reach 0 below; such a search probes once.
    if (tries < 1)
        tries = 1;
    for (;;) {
        if (TestBaudRate(wire::kModuleBitsPerSecond, found))
            break;
        platform::sleepCurrentThread(wire::kAfterFailedLineSpeed);
        if (--tries == 0)
            break;
    }
    return Globals::m_dwBaudRate;
}

bool SenseStatus(int tries)
{
    setStatus("Unknown");
    if (SenseBaudRate(tries) == 0)
        return false;
    io::flush();
    io::write(wire::kStateProbe);
    QString reply;
    io::pollUntil(
        wire::kStateReplyLimit,
        [&reply] {
            reply = io::text(io::readAll());
            return !reply.isEmpty();
        },
        platform::UserInput::Held);
    // Silence leaves the status at Unknown and the function still returns true, so callers must
    // check the status as well.
    if (ieq(reply, "V"))
        setStatus("Bootloader");
    else if (!reply.isEmpty())
        setStatus("Main");
    return true;
}

// True means the command was sent, not that it was answered: after a time-out strResult may be
// empty. On false it keeps its former value.
bool SendReadCommand(int minLen, const QString& cmd)
{
    if (!ieq(Globals::m_FirmwareStatus, "Main")) {
        io::flush();
        return false;
    }
    io::flush();
    io::write(platform::toLatin1(cmd));
    strResult.clear();
    io::pollUntil(
        wire::kCommandReplyLimit,
        [minLen] {
            strResult += io::text(io::readAll());
            return strResult.size() >= minLen;
        },
        platform::UserInput::Held);

    QString value = strResult;
    if (value.startsWith(';'))
        value.remove(0, 1);
    // The echo is the command up to its ';'. For "V;" that is 1 character, so the reply "V1.05;"
    // is cut to "V1.05" and then to "1.05".
    const int semi = int(cmd.indexOf(';'));
    const int echoLength = semi >= 0 ? semi : int(cmd.size());
    const int cut = int(value.indexOf(';'));
    if (cut >= 0)
        value = value.left(cut);
    value = platform::Trim(value);
    value = value.size() > echoLength ? value.mid(echoLength) : QString();
    strResult = value;
    io::flush();
    return true;
}

bool SendReadVersionCommand(const QString& cmd)
{
    const bool ok = SendReadCommand(wire::kVersionReplyMinLength, cmd);
    if (ok && strResult.size() == 4) {
        // The second character is skipped: "1.05" gives 1 * 100 + 5 = 105.
        dwVersionResult = platform::Val(strResult.left(1)) * 100 + platform::Val(strResult.right(2));
        strVersionResult = platform::Format(dwVersionResult, "00\\.00");
    } else {
        dwVersionResult = 9999;
        strVersionResult = "99.99";
    }
    return ok;
}

bool ReadFirmWareVersions()
{
    if (!SendReadVersionCommand(wire::kVersionQuery))
        return false;
    Globals::m_dwMcuVersion = dwVersionResult;
    Globals::m_strMcuVersion = strVersionResult == "99.99" ? QStringLiteral("N/A") : strVersionResult;
    return true;
}

bool Refresh(int retries)
{
    // Each attempt starts by resetting the status, so Globals describe the last attempt.
    auto attempt = [] { return SenseStatus(1) && ieq(Globals::m_FirmwareStatus, "Main") && ReadFirmWareVersions(); };
    bool ok = attempt();
    // A closed link answers nothing: waiting out the retries would only freeze the progress.
    while (!ok && retries > 0 && io::linkOpen()) {
        --retries;
        platform::sleepCurrentThread(wire::kBetweenSensing);
        ok = attempt();
    }
    return ok;
}

}  // namespace RadioState
