#pragma once

// What the command tester puts on the line and on the screen, kept apart from
// the widgets so the byte-exact rules can be checked on their own.

#include <QByteArray>
#include <QChar>
#include <QString>

namespace TerminalText {

// The key characters that end a typed command.
inline constexpr QChar kReturn = QChar(13);
inline constexpr QChar kEnter = QChar(3);

// Received bytes as the terminal shows them: 32..126 stand for themselves,
// every other byte becomes "\x" and its value in upper-case hex without
// leading zeros (0x0D -> "\xD", 0xFF -> "\xFF").
QString render(const QByteArray& received);

// The bytes a typed command sends: the text with its key character appended,
// stripped of white space at both ends as one string. Enter's character 3
// counts as white space here, so Return and Enter send the same bytes.
QByteArray typedCommandBytes(const QString& text, QChar key);

// The echo of a typed command: an end of line, the text as typed, the key
// character. Enter's character 3 has no glyph, so nothing stands for it.
QString typedCommandEcho(const QString& text, QChar key);

// A macro's command goes out exactly as stored (Latin-1, one byte a character).
QByteArray macroBytes(const QString& command);

}  // namespace TerminalText
