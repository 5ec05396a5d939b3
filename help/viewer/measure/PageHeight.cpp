#include "help/viewer/measure/PageHeight.h"

#include <algorithm>

namespace help::measure {

PageHeight::PageHeight(const PageTree& tree, PageMeasure& out)
    : m_tree(tree), m_out(out), m_width(tree.nodes.size(), kMeasureWidth)
{
}

void PageHeight::endParagraph()
{
    Height& h = m_height;
    if (h.advance > 0 || h.lineEnds > 0)
        m_out.height += qint64((2 * h.advance / std::max(h.width, 1.0) + 1 + double(h.lineEnds)) * h.lineHeight);
    h = Height();
}

int PageHeight::blockOf(int i) const
{
    while (i && !m_tree.isBlock(i) && m_tree.nodes[size_t(i)].kind != Kind::Table)
        i = m_tree.nodes[size_t(i)].parent;
    return i;
}

int PageHeight::tableOf(int i) const
{
    while (i && m_tree.nodes[size_t(i)].kind != Kind::Table)
        i = m_tree.nodes[size_t(i)].parent;
    return i;
}

void PageHeight::weighElement(int i)
{
    const Node& n = node(i);
    const Box& b = n.box;
    if (i > 0) {
        double width = m_width[size_t(n.parent)];
        if (n.kind == Kind::Td || n.kind == Kind::Th) {
            qsizetype cells = 0;
            for (int sibling : node(n.parent).children)
                cells += node(sibling).kind == Kind::Td || node(sibling).kind == Kind::Th;
            width /= double(std::max<qsizetype>(cells, 1));
        }
        m_width[size_t(i)] = std::max(width, b.fontPx);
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
        for (int c : n.children)
            cell = std::max(cell, node(c).box.cellVertical);
        added += qint64(cell + 2 * table.cellPadding + table.cellSpacing + 4 * table.border);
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
        if (block != m_height.block) {
            endParagraph();
            m_height.block = block;
            m_height.width = m_width[size_t(block)];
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
