/*
 * Adds up the page's height in one pass that relies on parents being weighed before their
 * children. Widths pass down through m_width, while text gathers in m_height until another block,
 * a table or the end of a cell turns it into lines in m_out.height. For cells side by side that
 * height is wound back: m_open holds where each open row and cell began, a closing cell returns to
 * its start, and a closing row moves past its tallest cell. After the last element the caller must
 * call endParagraph(), or the last text is not counted.
 */
#include "help/viewer/measure/PageHeight.h"

#include <algorithm>
#include <limits>

namespace help::measure {

// Every width starts as kMeasureWidth, and the root keeps it, since weighElement() sets widths
// only for i > 0.
PageHeight::PageHeight(const PageTree& tree, PageMeasure& out)
    : m_tree(tree), m_out(out), m_width(tree.nodes.size(), kMeasureWidth)
{
}

void PageHeight::endParagraph()
{
    // An advance of 880 in a width of 440 gives 2 * 880 / 440 + 1 = 5 lines, 100 pixels at a line
    // height of 20; two line ends make it 7 lines.
    Height& h = m_height;
    if (h.advance > 0 || h.lineEnds > 0)
        m_out.height += qint64((2 * h.advance / std::max(h.width, 1.0) + 1 + double(h.lineEnds)) * h.lineHeight);
    // This also puts block back to -1, so later text opens a new paragraph even in the same block,
    // and a second call in a row adds nothing.
    h = Height();
}

int PageHeight::blockOf(int i) const
{
    while (i && !m_tree.isBlock(i) && m_tree.nodes[size_t(i)].kind != Kind::Table)
        i = m_tree.nodes[size_t(i)].parent;
    return i;
}

double PageHeight::declaredWidth(const Box& b, double around, double largestPercent)
{
    // A plain width comes back as it is, negative when none is declared, so callers test for that
    // first.
    if (!b.widthPercent)
        return b.widthAttribute;
    // Qt takes a percentage of the width around, a table's at most all of it;
    // past a cell's 1000% its sums overflow into widths of nothing.
    const double percent = b.widthAttribute;
    // Around 440, 50% gives 220 and 150% gives 440; 1200% gives 0 for a cell, whose limit is 1000.
    return percent > 0 && percent <= largestPercent ? around * std::min(percent, 100.0) / 100 : 0;
}

double PageHeight::cellWidth(int i, double row)
{
    // The cells with a width take it (scaled down when they overflow the
    // row), the others share what is left; the table's border, cell spacing
    // and padding, and the cell's own padding, come off each.
    double declared = 0;
    qsizetype undeclared = 0;
    for (int sibling : node(node(i).parent).children) {
        const Box& s = node(sibling).box;
        if (node(sibling).kind != Kind::Td && node(sibling).kind != Kind::Th)
            continue;
        // A percentage that comes to nothing counts as a whole row, which can shrink the other
        // declared cells.
        if (s.widthAttribute < 0)
            ++undeclared;
        else
            declared += s.widthPercent && declaredWidth(s, row, 1000) == 0 ? row : declaredWidth(s, row, 1000);
    }
    const Box& b = node(i).box;
    // In a row of 440, two cells declaring 300 each get 300 * 440 / 600 = 220, and a third without
    // a width gets 440 - 600 = -160. The result can be negative; weighElement() raises it to at
    // least the font's size.
    double width = b.widthAttribute < 0 ? (row - declared) / double(std::max<qsizetype>(undeclared, 1))
                                        : declaredWidth(b, row, 1000) * std::min(1.0, row / std::max(declared, 1.0));
    const Box& table = node(tableOf(i)).box;
    return width - 2 * (table.cellPadding + table.border + table.cellSpacing) - b.cellHorizontal;
}

void PageHeight::closeCellsAround(int i)
{
    const auto inside = [&](int ancestor) {
        for (int a = i; a; a = node(a).parent)
            if (a == ancestor)
                return true;
        return false;
    };
    while (!m_open.empty() && !inside(m_open.back().node)) {
        // Comes before the height is read, because the last lines of the cell are still only in
        // m_height.
        endParagraph();
        const Open closed = m_open.back();
        m_open.pop_back();
        const bool row = node(closed.node).kind == Kind::Tr;
        // In a row starting at 100 with cells ending at 160 and 130, tallest becomes 60 and the
        // row closes at 160.
        if (!row && !m_open.empty() && m_open.back().node == node(closed.node).parent) {
            // A cell: the row keeps its height, the next cell starts beside it.
            m_open.back().tallest = std::max(m_open.back().tallest, m_out.height - closed.start);
            m_out.height = closed.start;
        } else if (row) {
            m_out.height = std::max(m_out.height, closed.start + closed.tallest);
        }
    }
}

int PageHeight::tableOf(int i) const
{
    while (i && m_tree.nodes[size_t(i)].kind != Kind::Table)
        i = m_tree.nodes[size_t(i)].parent;
    return i;
}

void PageHeight::weighElement(int i)
{
    // Has to run first, so that a new cell starts from the height its closed neighbour went back
    // to.
    closeCellsAround(i);
    const Node& n = node(i);
    const Box& b = n.box;
    if (n.kind == Kind::Td || n.kind == Kind::Th)
        m_open.push_back({i, m_out.height});
    if (i > 0) {
        double width = m_width[size_t(n.parent)];
        if (n.kind == Kind::Td || n.kind == Kind::Th)
            width = cellWidth(i, width);
        else if (n.kind == Kind::Table && b.widthAttribute >= 0)
            width = std::min(width, declaredWidth(b, width, std::numeric_limits<double>::infinity()));
        // Past the width, Qt lays out a word a line, in a cell a letter a line.
        m_width[size_t(i)] = std::max(width - b.horizontal, b.fontPx);
    }
    qint64 added = 0;
    m_out.backgroundPictures += b.backgroundPicture;
    if (n.display == Display::Block || n.kind == Kind::Table) {
        endParagraph();
        added += qint64(b.vertical + b.lineHeight());
    }
    if (n.kind == Kind::Table) {
        added += qint64(4 * b.border + b.cellSpacing);
        m_out.floats += b.floats;
    } else if (n.kind == Kind::Tr) {
        const int t = tableOf(i);
        const Box& table = node(t).box;
        double cell = 0;
        // Only the largest cellVertical counts, not the sum, as the cells share the row's height.
        for (int c : n.children)
            cell = std::max(cell, node(c).box.cellVertical);
        added += qint64(cell + 2 * table.cellPadding + table.cellSpacing + 4 * table.border);
        // The row's start includes added, which reaches m_out.height only at the end of this
        // method; its cells begin at that height.
        m_open.push_back({i, m_out.height + added});
    } else if (n.kind == Kind::Img) {
        added += qint64(b.vertical);
        m_out.floats += b.floats;
        if (!b.declaredHeight) {
            ++m_out.undeclaredPictures;
            m_out.undeclaredWidth = std::max(m_out.undeclaredWidth, b.declaredWidth);
        }
    } else if (n.kind == Kind::Br) {
        ++m_height.lineEnds;
    }
    if (!n.text.isEmpty() && n.kind != Kind::Img) {
        const int block = blockOf(i);
        // Inline elements share their block's paragraph, so its advance keeps growing across them.
        if (block != m_height.block) {
            endParagraph();
            m_height.block = block;
            m_height.width = m_width[size_t(block)];
            m_out.narrowestLine = std::min(m_out.narrowestLine, m_height.width);
        }
        qsizetype blanks = 0;
        for (QChar c : n.text) {
            blanks += c == u' ';
            m_height.lineEnds += n.pre && (c == u'\n' || c == QChar::LineSeparator);
        }
        m_height.advance += double(n.text.size()) * b.letterAdvance() + double(blanks) * b.wordSpacing;
        m_height.lineHeight = std::max(m_height.lineHeight, b.lineHeight());
    }
    m_out.height += added;
}

}  // namespace help::measure
