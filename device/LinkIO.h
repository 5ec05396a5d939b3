#pragma once

// The device code's few operations on the main window's link, safe without
// one, and the polling pause its waits share.

#include <QByteArray>
#include <QString>

namespace device::io {

void flush();
bool write(const QByteArray& bytes);
QByteArray read(int n);
QByteArray readAll();
void setBaud(int rateIndex);
void reset();

// One pass of a polling wait: ms of sleep (no user input handled) or, with
// runEvents, of pending events. It ends early once a byte waits on the link,
// so an answer is seen when it arrives rather than up to ms later; the wait's
// limit in ticks is unchanged, and a silent line still takes whole passes.
void pollPause(int ms, bool runEvents = false);

// Bytes as text one character per byte, the way replies are compared.
QString text(const QByteArray& bytes);

}  // namespace device::io
