#pragma once

// A small reader for the RTF that word processors write, enough to show a
// licence or release notes: paragraphs, line breaks, tabs, bold, italic,
// underline, font sizes, alignment, Windows-1252 escapes and Unicode
// characters. Font, colour, style and information tables, pictures and every
// "\*" destination are skipped. It never fails: whatever it cannot read is
// left out, and a text that is not RTF at all is shown as plain text.

#include <QByteArray>

class QTextDocument;

namespace platform {

// Replaces doc's content with the document in rtf. A font size of \fs24
// (12 points) becomes a 12-pixel font, as every text size in the program.
void readRtf(const QByteArray& rtf, QTextDocument& doc);

}  // namespace platform
