#pragma once

// The element tree of a page as Qt's reader builds it (QTextHtmlParser:
// which element an end tag closes, where an element that is not allowed in
// its place goes, the table and row it implies, the text pieces between),
// each element with its lengths; reading it weighs the nesting, the
// elements, the attributes and the style matching.

#include "help/viewer/measure/MeasureStyle.h"
#include "help/viewer/measure/PageMeasure.h"
#include "help/viewer/measure/SupportedHtml.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <vector>

namespace help::measure {

struct Node {
    int parent = 0;
    Kind kind = Kind::Unknown;
    Display display = Display::Inline;
    bool pre = false;      // preformatted, as <pre> makes it and its content
    bool noWrap = false;   // no-wrap, as <nobr> or a white-space style makes it and its content
    bool oneLine = false;  // in a paragraph whose lines are never wrapped
    int depth = 0;
    int tables = 0;  // tables among it and its ancestors
    int colSpan = 1;
    int rowSpan = 1;
    QString tag;
    QString text;
    std::vector<int> children;  // the elements placed in it, as Qt lists them
    Box box;
};

struct PageTree {
    std::vector<Node> nodes;  // the root first, then in document order
    StyleSheets sheets;       // the page's style sheets read so far
    bool textEditMode = false;
    bool sheetNoWrap = false;  // a style sheet of the page makes text no-wrap

    int last() const { return int(nodes.size()) - 1; }
    const Node& node(int i) const { return nodes[size_t(i)]; }
    bool isBlock(int i) const { return nodes[size_t(i)].display == Display::Block; }
};

// Everything in a table that is itself in a table is laid out once more for each level.
inline qsizetype scaleFor(int tablesAround) { return qsizetype(1) << std::clamp(tablesAround - 1, 0, 16); }

// Reads a page (as htmlAsQtReadsIt() gives it) into its tree, adding to out
// what reading it weighs; stops at the first bound it is past, with
// out.notQuick set.
// linkedCss is read first, as the sheets the page links to.
PageTree readPageTree(QStringView html, PageMeasure& out, QStringView linkedCss = {});

}  // namespace help::measure
