#pragma once

// Text and number helpers with the semantics the program's logic was written
// against: equality ignores letter case, positions count from 1, and a number
// is read from the front of a text the way a person reads it.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace platform {

// Equality without regard to letter case (every name, state and key compares so).
bool ieq(const QString& a, const QString& b);

// 1-based position of needle in hay at or after start, letter case ignored; 0 when absent.
int InStr(const QString& hay, const QString& needle, int start = 1);

// White space (blank, tab, CR, LF) removed at both ends.
QString Trim(const QString& s);

// The leading decimal number of a text: optional blanks, optional sign, digits,
// optionally "." and more digits. No exponent and no radix prefix, so
// "1e3" reads as 1. A text with no leading number reads as 0.
double Val(const QString& s);

// Number formatting with the patterns the program uses:
//   "00\.00"  123 -> "01.23" (at least two digits, a point, two digits)
//   "##", "#####"  the rounded integer without leading zeros ("0" for zero)
QString Format(double value, const QString& pattern);

// Upper-case hexadecimal without leading zeros.
QString Hex(std::uint64_t value);

// Bytes as ISO Latin-1 text and back; a character outside Latin-1 becomes "?".
QString fromLatin1(const QByteArray& bytes);
QByteArray toLatin1(const QString& text);

}  // namespace platform
