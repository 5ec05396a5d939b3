#pragma once

// help-pages-bench --pages DIR [seconds] [jobs]: every HTML page under a
// folder (*.html and *.htm, in its subfolders too) opened in the help view
// as a page of a book in that folder, at the view's narrowest width: the
// road it took (the quick road, or the check by Qt in the helper), the
// check's time, and the time until it is shown, with the view's own CPU for
// it. A refused page is then laid out by Qt without a limit, in the same
// child, to tell whether the refusal was right. Each page runs in a child
// process of its own, stopped past the seconds given (default 10), several
// at a time (jobs, default 4). A page near a bound is run three times and
// the least counts, so that a busy machine does not turn the verdict.

#include <QString>

namespace helppages {

constexpr int kDefaultPageSeconds = 10;
constexpr int kDefaultJobs = 4;

// Prints a line for each page and the figures; 1 when a page is refused
// that Qt lays out in under 0.8 s, or shown whose layout in the view takes
// over 1.2 s (or the view gives no answer), else 0.
int measureFolder(const QString& folder, int pageSeconds, int jobs);

// The child's part: opens the page in the view and prints what it found
// as it goes (see PageFolder.cpp).
int layOutPage(const QString& folder, const QString& file);

}  // namespace helppages
