#include "help/viewer/measure/PageDocument.h"

#include "help/viewer/measure/MeasureBounds.h"
#include "help/viewer/measure/MeasureText.h"
#include "help/viewer/measure/PageHeight.h"

#include <algorithm>
#include <map>
#include <vector>

namespace help::measure {

namespace {

// What each place of a table's grid weighs beside its elements: Qt makes a
// cell of each (20,000 places of rows each spanning down a thousand: 0.61 s).
constexpr qsizetype kCellWeight = 2;

class DocumentWalk {
public:
    DocumentWalk(const PageTree& tree, PageMeasure& out) : m_tree(tree), m_out(out), m_height(tree, out) {}

    // Walks the tree in document order as the view builds its document.
    void weighDocument()
    {
        TextWeigher text(m_out);
        int textFormat = -1;  // the element whose format the paragraph's last text has
        std::map<int, qsizetype> listItems;
        m_out.blocks = 1;
        m_out.height = 2 * 4;  // the document's margins
        for (int i = 0; i <= last() && m_out.notQuick.isEmpty(); ++i) {
            const Node& n = node(i);
            if (i > 0 && n.parent != i - 1)
                closeUpTo(i - 1, n.parent);
            if (n.display == Display::None)
                continue;  // not shown: nothing is built from it
            m_height.weighElement(i);
            const qsizetype scale = scaleFor(n.tables - (n.kind == Kind::Table ? 1 : 0));
            if (n.display == Display::Block) {
                text.newParagraph();
                m_out.blocks += 2;  // its own, and one for text after it
            }
            switch (n.kind) {
            case Kind::Table: {
                Grid grid = tableGrid(i);
                OpenTable open;
                if (grid.places > 0) {
                    ++m_out.tables;
                    ++m_out.frames;
                    open.hasFrame = true;
                    open.frameDepth = m_cursorDepth + 1;
                    open.cellRows = std::move(grid.cellRows);
                    m_out.frameDepth = std::max(m_out.frameDepth, open.frameDepth);
                    m_out.tableDepth = std::max(m_out.tableDepth, open.frameDepth);
                }
                m_open.push_back(std::move(open));
                m_out.weight += grid.places * kCellWeight * scaleFor(n.tables);
                m_out.blocks += grid.places + 2;
                break;
            }
            case Kind::Td:
            case Kind::Th:
                if (!m_open.empty() && !m_open.back().atEnd())
                    m_cursorDepth = m_open.back().frameDepth;
                break;
            case Kind::Ul:
            case Kind::Ol:
                ++m_out.lists;
                break;
            case Kind::Li: {
                int list = n.parent;
                while (list && node(list).kind != Kind::Ul && node(list).kind != Kind::Ol)
                    list = node(list).parent;
                if (list) {
                    const qsizetype items = ++listItems[list];
                    m_out.listItemsSquared += 2 * items - 1;  // (n+1)^2 - n^2
                }
                break;
            }
            case Kind::Img:
                // A picture may float, and a floating one is a frame of its own.
                ++m_out.frames;
                m_out.frameDepth = std::max(m_out.frameDepth, m_cursorDepth + 1);
                text.picture(scale);
                textFormat = -1;  // the text after it is a piece of its own
                break;
            case Kind::Br:
                text.lineBreak(scale);
                textFormat = -1;
                break;
            default:
                break;
            }
            if (n.display != Display::Inline)
                textFormat = -1;
            if (n.kind != Kind::Img && !n.text.isEmpty()) {
                // Text directly in an element has its format, text after one its parent's:
                // text in the same format as the text before it (around a line break) goes on
                // in the same piece.
                const int format = n.tag.isEmpty() ? n.parent : i;
                if (format != textFormat)
                    text.change(scale);
                textFormat = format;
                const qsizetype lineEnds = text.text(n.text, scale, n.pre || m_tree.textEditMode,
                                                     n.oneLine                        ? Wrap::OneLine
                                                     : n.noWrap || m_tree.sheetNoWrap ? Wrap::NoWrap
                                                                                      : Wrap::Normal);
                m_out.blocks += lineEnds;
                m_out.weight += lineEnds * scale;  // a line end is a paragraph in preformatted text
            }
            m_out.notQuick = overBounds(m_out);
        }
        m_height.endParagraph();
        if (m_out.notQuick.isEmpty())
            m_out.notQuick = overBounds(m_out);
    }

private:
    int last() const { return m_tree.last(); }
    const Node& node(int i) const { return m_tree.node(i); }

    // The grid Qt makes of a table: its rows, and as many columns as the
    // widest row needs once the cells spanning down from rows above are
    // skipped. Every place of the grid not covered by a span is a cell of the
    // document; their rows, in the order the view walks them, say when its
    // walk through the table's cells has reached the end.
    struct Grid {
        qint64 places = 0;
        std::vector<qint64> cellRows;
    };

    Grid tableGrid(int table)
    {
        std::vector<int> rows;
        for (int child : node(table).children) {
            if (node(child).kind == Kind::Tr)
                rows.push_back(child);
            else if (node(child).kind == Kind::Section)
                for (int row : node(child).children)
                    if (node(row).kind == Kind::Tr)
                        rows.push_back(row);
        }
        struct Span {
            qint64 row = 0;
            qint64 col = 0;
            qint64 rowSpan = 0;
            qint64 colSpan = 0;
        };
        std::vector<Span> byColumn;
        std::vector<Span> spans;
        qint64 columns = 0;
        const qint64 widest = kMaxPageWeight;  // past it the page is refused anyway
        Grid grid;
        for (size_t r = 0; r < rows.size(); ++r) {
            qint64 col = 0;
            for (int cell : node(rows[r]).children) {
                if (node(cell).kind != Kind::Td && node(cell).kind != Kind::Th)
                    continue;
                while (col < qint64(byColumn.size()) &&
                       byColumn[size_t(col)].row + byColumn[size_t(col)].rowSpan > qint64(r))
                    col += byColumn[size_t(col)].colSpan;
                const Span span{qint64(r), col, node(cell).rowSpan, node(cell).colSpan};
                col += span.colSpan;
                if (col > widest) {
                    grid.places = qint64(rows.size()) * col;
                    return grid;
                }
                if (qint64(byColumn.size()) < col)
                    byColumn.resize(size_t(col));
                for (qint64 c = span.col; c < col; ++c)
                    byColumn[size_t(c)] = span;
                if (span.rowSpan > 1 || span.colSpan > 1)
                    spans.push_back(span);
            }
            columns = std::max(columns, col);
        }
        grid.places = qint64(rows.size()) * columns;
        if (grid.places == 0 || grid.places * kCellWeight > kMaxPageWeight)
            return grid;
        std::vector<bool> covered(size_t(grid.places), false);
        for (const Span& s : spans)
            for (qint64 r = s.row; r < std::min<qint64>(s.row + s.rowSpan, qint64(rows.size())); ++r)
                for (qint64 c = s.col; c < std::min(s.col + s.colSpan, columns); ++c)
                    if (r != s.row || c != s.col)
                        covered[size_t(r * columns + c)] = true;
        for (qint64 p = 0; p < grid.places; ++p)
            if (!covered[size_t(p)])
                grid.cellRows.push_back(p / columns);
        return grid;
    }

    // The view builds its document walking the tree in order, with a cursor
    // that a table's cell moves into, and that leaves a table when it ends
    // for the cell of the table around it, unless that table has no cell
    // left to go to: then the cursor stays where it was, and what follows
    // nests inside the table that ended. Frames nest as the cursor does.
    struct OpenTable {
        bool hasFrame = false;
        int frameDepth = 0;
        std::vector<qint64> cellRows;
        size_t cell = 0;
        qint64 row = 0;
        bool atEnd() const { return !hasFrame || cell >= cellRows.size(); }
    };

    void closeUpTo(int from, int until)
    {
        for (int closed = from; closed != until && closed != 0; closed = node(closed).parent) {
            if (m_open.empty())
                continue;
            OpenTable& t = m_open.back();
            switch (node(closed).kind) {
            case Kind::Tr:
                ++t.row;
                while (!t.atEnd() && t.cellRows[t.cell] < t.row)
                    ++t.cell;
                break;
            case Kind::Td:
            case Kind::Th:
                if (!t.atEnd())
                    ++t.cell;
                break;
            case Kind::Table:
                // Any table, shown or not, ends the innermost one open.
                m_open.pop_back();
                if (m_open.empty())
                    m_cursorDepth = 0;
                else if (!m_open.back().atEnd())
                    m_cursorDepth = m_open.back().frameDepth;
                break;
            default:
                break;
            }
        }
    }

    const PageTree& m_tree;
    PageMeasure& m_out;
    PageHeight m_height;
    std::vector<OpenTable> m_open;  // the tables the view's builder has open
    int m_cursorDepth = 0;          // the frame its cursor is in
};

}  // namespace

void weighDocument(const PageTree& tree, PageMeasure& out) { DocumentWalk(tree, out).weighDocument(); }

}  // namespace help::measure
