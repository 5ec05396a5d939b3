#pragma once

// The page's height as the layout adds it up, element by element in
// document order: each paragraph's lines at the width it is laid out in,
// margins, paddings and declared heights, table rows with their borders and
// spacing, pictures; and the floats and pictures the bounds count beside it.

#include "help/viewer/measure/PageMeasure.h"
#include "help/viewer/measure/PageTree.h"

#include <vector>

namespace help::measure {

class PageHeight {
public:
    PageHeight(const PageTree& tree, PageMeasure& out);

    // Adds what an element gives the page's height.
    void weighElement(int i);
    // Adds the lines of the paragraph open so far.
    void endParagraph();

private:
    // The height of the text of one paragraph: its lines, each as tall as
    // the paragraph's largest font; a line holds at least half the width
    // (what does not fit starts the next), and the width is the view's,
    // less margins and indents, shared by the cells of a row.
    struct Height {
        int block = -1;
        double advance = 0;
        double lineHeight = 0;
        double width = kMeasureWidth;
        qint64 lineEnds = 0;
    };

    // The width a table's or cell's width attribute gives it in the width around.
    static double declaredWidth(const Box& b, double around, double largestPercent);
    // The width a cell's lines are laid out in, in a row of that width.
    double cellWidth(int i, double row);
    // The cells of a row stand side by side: the row is as tall as its
    // tallest cell. Closes the rows and cells i is not in.
    void closeCellsAround(int i);
    int blockOf(int i) const;
    int tableOf(int i) const;
    const Node& node(int i) const { return m_tree.node(i); }

    const PageTree& m_tree;
    PageMeasure& m_out;
    Height m_height;
    std::vector<double> m_width;  // the width each element's lines are laid out in
    struct Open {
        int node;
        qint64 start;        // the height where it began
        qint64 tallest = 0;  // of a row: its tallest cell so far
    };
    std::vector<Open> m_open;  // the rows and cells open, outermost first
};

}  // namespace help::measure
