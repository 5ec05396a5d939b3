#pragma once

// Reading a rich-text document from disk into a text area, as the agreement
// and the document viewer do. Whatever the file holds counts as loaded; only
// a file that is missing, is a folder or cannot be opened fails.

#include <QString>
#include <QtGlobal>

class QTextEdit;
class QWidget;

namespace dialogs {

// Loads the RTF file at path into area; false (area untouched) when it cannot be read.
// A document larger than kLargestFormattedDocument is shown as plain text
// under a line that says so: its formatting would hold the window up.
bool loadRtfFile(const QString& path, QTextEdit* area);

// About a second of reading and laying out.
inline constexpr qint64 kLargestFormattedDocument = 256 * 1024;

// A read-only styled text area with a vertical scroll bar only, kept out of the tab order.
QTextEdit* makeDocumentArea(QWidget* parent);

}  // namespace dialogs
