#pragma once

// How much work a page would give the view's layout, measured on its text
// before the view parses it. Qt's layout grows with the square of the nesting
// depth, doubles with each table nested in a table, and slows with every
// table cell and line; a page past these bounds would freeze or crash the
// window, and no real help page comes near them.

#include <QString>
#include <QStringView>

namespace help {

// Elements open inside one another, closed or not, as the view nests them.
constexpr int kMaxPageNesting = 32;
// Tables open inside one another.
constexpr int kMaxTableNesting = 8;
// Elements of a page, or lines of a text file; a table cell weighs as ten.
constexpr qsizetype kMaxPageWeight = 20000;

struct PageMeasure {
    int depth = 0;       // deepest nesting reached (the measure stops past a bound)
    int tableDepth = 0;  // deepest table nesting reached
    qsizetype weight = 0;
    // Empty when the page fits; else why it is not shown.
    QString refusal;
};

PageMeasure measurePage(QStringView html);
PageMeasure measureText(QStringView text);

}  // namespace help
