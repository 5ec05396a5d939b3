#pragma once

// The device code's few operations on the main window's link, safe without
// one, and the polling wait they all use.

#include "platform/InputHold.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

namespace device::io {

void flush();
bool write(const QByteArray& bytes);
QByteArray read(int n);
QByteArray readAll();
void setBaud(int rateIndex);
void reset();
// Whether a link is there and open; a lost device leaves it closed.
bool linkOpen();

// A polling wait: pauses up to wire::kPoll at a time, ending a pause as soon
// as a byte waits on the link, and after each pause calls take(), which reads
// and says whether the wait is over. Ends after the pass in which more than
// limit (counted in ticks) has passed, or as soon as the link is closed (a
// lost device answers nothing more); a silent line takes whole passes. input
// says whether user input runs in the pauses (InputHold.h); each caller names it.
void pollUntil(std::chrono::duration<double, std::milli> limit, const std::function<bool()>& take,
               platform::UserInput input);

// Bytes as text one character per byte, the way replies are compared.
QString text(const QByteArray& bytes);

}  // namespace device::io
