/*
 * Stateless helpers that compare, search, trim, parse and format text. None of them reports an
 * error: a failed search and a text without a number both give 0, and a character too large for
 * one byte is replaced. Callers that must tell such a result from a real one have to check the
 * input themselves.
 */
#include "platform/Text.h"

#include <cmath>

namespace platform {

bool ieq(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

int InStr(const QString& hay, const QString& needle, int start)
{
    if (start < 1)
        start = 1;
    // An empty needle is found at start itself, up to one past the end: in "abc", start 4 gives 4
    // and start 5 gives 0.
    if (needle.isEmpty())
        return start <= hay.size() + 1 ? start : 0;
    const qsizetype at = hay.indexOf(needle, start - 1, Qt::CaseInsensitive);
    return at < 0 ? 0 : int(at) + 1;
}

static bool isBlank(QChar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

QString Trim(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

double Val(const QString& s)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    double sign = 1;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-')
            sign = -1;
        ++i;
    }
    double value = 0;
    // Set by a digit on either side of the point, so ".5" reads as 0.5, while "-" or "." alone
    // gives 0.
    bool any = false;
    while (i < n && s[i].isDigit() && s[i].unicode() < 128) {
        value = value * 10 + (s[i].unicode() - '0');
        any = true;
        ++i;
    }
    if (i < n && s[i] == '.') {
        ++i;
        double scale = 0.1;
        while (i < n && s[i].isDigit() && s[i].unicode() < 128) {
            value += (s[i].unicode() - '0') * scale;
            scale /= 10;
            any = true;
            ++i;
        }
    }
    return any ? sign * value : 0;
}

QString Format(double value, const QString& pattern)
{
    // Printed from the double itself: no value is too large for a pattern.
    if (!std::isfinite(value))
        return QString::number(value);
    if (pattern == QLatin1String("00\\.00")) {
        // Padding to four digits leaves at least two before the point, which is placed counting
        // from the end: 5 becomes "0005" and then "00.05", 12345 becomes "123.45".
        QString digits = QString::number(std::round(std::fabs(value)), 'f', 0).rightJustified(4, '0');
        digits.insert(digits.size() - 2, QLatin1Char('.'));
        return value < 0 ? "-" + digits : digits;
    }
    // Adding 0 turns a rounded -0 into 0.
    return QString::number(std::round(value) + 0.0, 'f', 0);
}

QString Hex(std::uint64_t value) { return QString::number(value, 16).toUpper(); }

QString fromLatin1(const QByteArray& bytes) { return QString::fromLatin1(bytes); }

QByteArray toLatin1(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text)
        out.append(c.unicode() < 256 ? char(c.unicode()) : '?');
    return out;
}

}  // namespace platform
