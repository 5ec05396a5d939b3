/*
 * Turns typed text into bytes for the line and received bytes into text for the screen, without
 * keeping any state. For one typed command, typedCommandBytes() strips the outer white space while
 * typedCommandEcho() keeps it, so the screen can show blanks that were not sent.
 */
#include "ui/main/TerminalText.h"

#include "platform/Text.h"

namespace TerminalText {

namespace {

// The program's white space (blank, tab, CR, LF), and Enter's character.
bool isStripped(QChar c) { return c == kEnter || c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

}  // namespace

QString render(const QByteArray& received)
{
    QString shown;
    shown.reserve(received.size());
    for (char ch : received) {
        // Where char is signed, 0xFF would arrive as -1; the cast makes it 255 for both the range
        // test and the hex digits.
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 32 && b <= 126)
            shown += QChar(b);
        else
            shown += "\\x" + platform::Hex(b);
    }
    return shown;
}

QByteArray typedCommandBytes(const QString& text, QChar key)
{
    const QString whole = text + key;
    qsizetype first = 0;
    qsizetype last = whole.size();
    // " ver " with Return shrinks to "ver". If all of it is white space, first meets last and the
    // result is empty.
    while (first < last && isStripped(whole[first]))
        ++first;
    while (last > first && isStripped(whole[last - 1]))
        --last;
    return platform::toLatin1(whole.mid(first, last - first));
}

QString typedCommandEcho(const QString& text, QChar key)
{
    if (key == kEnter)
        return "\n" + text;
    return "\n" + text + key;
}

QByteArray macroBytes(const QString& command) { return platform::toLatin1(command); }

}  // namespace TerminalText
