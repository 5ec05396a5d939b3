#pragma once

// help-pages-bench --pages DIR [seconds]: every HTML page under a folder
// (*.html and *.htm, in its subfolders too) read as the view reads a page of
// a book in that folder, with the measure's verdict beside Qt's own layout
// of it at the view's width. Each page is laid out in a child process of its
// own, stopped past the seconds given (default 10), so that a page Qt takes
// minutes over only costs those seconds. Qt's time is the CPU its layout
// took; a page between half and twice the limit is laid out three times and
// the least counts, so that a busy machine does not turn the verdict.

#include <QString>

namespace helppages {

constexpr int kDefaultPageSeconds = 10;

// Prints a line for each page and the figures; 1 when a page is refused
// that Qt lays out in under a second, or shown that it takes a second or
// more (or the measure gives no answer within the seconds), else 0.
int measureFolder(const QString& folder, int pageSeconds);

// The child's part: reads the page in the book folder, measures it, then
// lays it out in a document whose resources the view answers, printing
// what it found as it goes (see PageFolder.cpp).
int layOutPage(const QString& folder, const QString& file);

}  // namespace helppages
