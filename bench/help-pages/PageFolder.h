#pragma once

// help-pages-bench --pages DIR [seconds] [jobs]: every HTML page under a
// folder (*.html and *.htm, in its subfolders too) opened in the help view
// as a page of a book in that folder, at the view's width in the window's
// usual size, through the warm check as the view uses it: per page the
// check's time and CPU, the time until it is shown (or refused), and the
// view's own CPU for it. A refused page is then laid out by Qt without a
// limit, in a process of its own stopped past the seconds given (default
// 10), to tell whether the refusal was right. The pages are shared among a
// few processes (jobs, default 4), each with one view and its one warm
// check. A page near a bound is opened again, up to three times, and the
// best counts, so that a busy machine does not turn the verdict.
//
// help-pages-bench --widths DIR [seconds] [jobs]: the same, then the five
// shown pages the view took longest over are each resized through the
// view's road from the narrowest pane to 1,600 pixels in steps of 8: the
// longest the view went without answering, and the widths refused.

#include <QString>

namespace helppages {

constexpr int kDefaultPageSeconds = 10;
constexpr int kDefaultJobs = 4;

// Prints a line for each page and the figures; 1 when a page is refused
// that Qt lays out in under 0.8 s, or shown whose layout in the view takes
// over 1.2 s (or the view gives no answer); with widths, also when a
// resize left the view without an answer for over 1.5 s; else 0.
int measureFolder(const QString& folder, int pageSeconds, int jobs, bool widths);

// The children's parts (see PageFolder.cpp).
int measurePart(const QString& folder, int part, int parts);
int layOutPage(const QString& folder, const QString& file);
int sweepWidths(const QString& folder, const QString& file);

}  // namespace helppages
