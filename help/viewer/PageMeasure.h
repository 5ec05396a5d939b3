#pragma once

// How much work a page would give the view's layout, measured on its text
// before the view reads it. The page is read as the view's reader reads it
// (see help/engine/HtmlTokens.h), its elements nested as that reader nests
// them, and weighed by what Qt's layout pays for: the nesting depth (square),
// each table nested in a table (doubles all inside it), every element, table
// cell and line, a list's items (square), the changes of format, picture,
// script or writing direction within one paragraph (square), the longest run
// of text without a place to break a line (square), the longest line never
// wrapped, the combining marks on one letter (square), all the text, and the
// style rules matched against every element and its ancestors. A page past a
// bound would freeze or crash the window; no real help page comes near one.

#include <QString>
#include <QStringView>

namespace help {

// Elements open inside one another, closed or not, as the view nests them.
constexpr int kMaxPageNesting = 32;
// Tables open inside one another.
constexpr int kMaxTableNesting = 8;
// Elements and text pieces of a page, or lines of a text file; a table cell
// (each place of its grid) weighs as ten; inside a table that is itself in a
// table everything weighs twice as much, and twice again for each level.
constexpr qsizetype kMaxPageWeight = 20000;
// Characters laid out, weighed as the elements are.
constexpr qsizetype kMaxPageCharacters = 500000;
// Characters in one run without a place to break the line: no-break
// spaces and the like join a run, and so do the blanks of no-wrap text
// inside a paragraph that wraps (Qt tries each place in such a run anew for
// every line it fills: 100,000 characters take it seconds).
constexpr qsizetype kMaxUnbrokenRun = 10000;
// Characters in one line of a paragraph that is never wrapped (preformatted
// or no-wrap as a whole): cheap by the character, but 300,000 take a second.
constexpr qsizetype kMaxUnbrokenLine = 100000;
// Combining marks on one letter: Qt places each against all before it, so
// 10,000 on one letter take half a second; at this bound they cost about
// what two letters each do, and are counted so among the characters.
constexpr qsizetype kMaxClusterMarks = 32;
// Changes of format, pictures, and changes of script or direction in one paragraph.
constexpr qsizetype kMaxParagraphRuns = 4000;
// Items of one list; lists of n items cost as much as one list of sqrt(sum n^2).
constexpr qsizetype kMaxListItems = 2000;
// Rows or columns one table cell spans.
constexpr int kMaxCellSpan = 1000;
// Style rules matched against each element and its ancestors.
constexpr qsizetype kMaxStyleWork = 20000000;

struct PageMeasure {
    int depth = 0;       // deepest nesting reached (the measure stops past a bound)
    int tableDepth = 0;  // deepest table nesting reached
    qsizetype weight = 0;
    // What the view would build, at most: frames (tables and floating
    // pictures) and how deep they nest, tables, lists and paragraphs.
    qsizetype frames = 0;
    int frameDepth = 0;
    qsizetype tables = 0;
    qsizetype lists = 0;
    qsizetype blocks = 0;
    qsizetype characters = 0;
    qsizetype longestRun = 0;
    qsizetype longestLine = 0;    // of a paragraph never wrapped
    qsizetype clusterMarks = 0;   // the most combining marks on one letter
    qsizetype paragraphRuns = 0;  // the most in one paragraph
    qsizetype listItemsSquared = 0;
    qsizetype styleWork = 0;
    // Empty when the page fits; else why it is not shown.
    QString refusal;
};

PageMeasure measurePage(QStringView html);
PageMeasure measureText(QStringView text);

}  // namespace help
