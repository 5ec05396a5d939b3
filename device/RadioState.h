#pragma once

// Finds out over the serial link whether the module answers, whether it runs
// its main firmware or waits in its bootloader, and which version it runs.
// Results are left in Globals; nothing is shown or logged here, the callers
// report. Callers hold the LinkGuard.

#include "core/Globals.h"

#include <QString>

namespace RadioState {

// At most retries + 1 attempts, 500 ms apart; true when the last attempt found
// the line speed and main firmware (its version may still read 9999 / "N/A").
bool Refresh(int retries);
// Reset, line-speed search, state probe; true when the line speed was found.
bool SenseStatus(int tries);
// Up to tries line-speed probes, 30 ms apart (a count below 1 probes once).
double SenseBaudRate(int tries);
bool TestBaudRate(double rate, bool& found);
bool setStatus(const QString& state);
bool SendReadCommand(int minLen, const QString& cmd);
bool SendReadVersionCommand(const QString& cmd);
bool ReadFirmWareVersions();

// The reply value of the last command exchange.
inline QString strResult;
// The last version query's result; "99.99" and 9999 mark an unusable answer.
inline QString strVersionResult;
inline double dwVersionResult = 0;

}  // namespace RadioState
