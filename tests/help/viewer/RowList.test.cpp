// The row list's numbers against the tree view's own order: rows opened,
// closed and selected by number, by item (as the view's arrow does) and by
// key, with numbers asked for in between, as the help window asks for them.
#include "help/viewer/RowList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include <random>
#include <vector>

namespace {

// A book's shape: folders hold rows, listed only when the folder opens.
struct Node {
    QString name;
    int parent = -1;
    bool folder = false;
    std::vector<int> children;
};

std::vector<Node> randomTree(std::mt19937& rng)
{
    std::vector<Node> nodes(1);  // node 0 is the root
    auto grow = [&](auto& self, int parent, int depth) -> void {
        const int count = depth == 0 ? 3 + int(rng() % 5) : int(rng() % 5);
        for (int i = 0; i < count; ++i) {
            const int id = int(nodes.size());
            nodes.push_back({QString("n%1").arg(id), parent, depth < 4 && rng() % 5 < 2, {}});
            nodes[size_t(parent)].children.push_back(id);
            if (nodes[size_t(id)].folder)
                self(self, id, depth + 1);
        }
    };
    grow(grow, 0, 0);
    return nodes;
}

int nodeOf(const QTreeWidgetItem* item) { return RowList::itemCell(item, 1).toInt(); }

// A row list that lists a folder's children from the tree when it opens,
// finding the folder by the row number it is told, as the help window does.
class TreeList {
public:
    explicit TreeList(std::vector<Node> tree) : nodes(std::move(tree))
    {
        list.resize(240, 400);
        list.show();
        QObject::connect(&list, &RowList::expandRow, &list, [this](int row) {
            QTreeWidgetItem* item = list.itemAtRow(row);
            if (expecting && item != expecting)
                fault = QString("the expand handler was told row %1").arg(row);
            if (!item)
                return;
            for (int child : nodes[size_t(nodeOf(item))].children)
                add(child);
        });
        QObject::connect(&list, &RowList::collapseRow, &list, [this](int row) {
            if (expecting && list.itemAtRow(row) != expecting)
                fault = QString("the collapse handler was told row %1").arg(row);
            closed.push_back(list.itemAtRow(row));
        });
        QObject::connect(&list, &RowList::cellClick, &list, [this](int row) { clicked = row; });
        for (int top : nodes[0].children)
            add(top);
    }

    void add(int id)
    {
        const Node& n = nodes[size_t(id)];
        QTreeWidgetItem* item = n.folder ? list.AddFolder(n.name) : list.AddRow(n.name);
        RowList::setItemCell(item, 1, QString::number(id));
    }

    // The rows as the view shows them, top to bottom.
    std::vector<QTreeWidgetItem*> viewOrder() const
    {
        std::vector<QTreeWidgetItem*> out;
        for (QTreeWidgetItem* at = list.topLevelItem(0); at; at = list.itemBelow(at))
            out.push_back(at);
        return out;
    }

    RowList list;
    std::vector<Node> nodes;
    QTreeWidgetItem* expecting = nullptr;
    int clicked = -2;
    QString fault;
    std::vector<QTreeWidgetItem*> closed;  // the rows the collapse handler was told of
};

void press(QWidget* w, int key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
}

}  // namespace

TEST(RowList, ANumberWrittenBeforeRowsMovedIsNotUsed)
{
    // Rows A, B (folder), C, D; D's number is asked for, B opens with two
    // rows, b1's number is asked for: C has moved from row 2 to row 4.
    TreeList t({{"", -1, true, {1, 2, 5, 6}},
                {"A", 0, false, {}},
                {"B", 0, true, {3, 4}},
                {"b1", 2, false, {}},
                {"b2", 2, false, {}},
                {"C", 0, false, {}},
                {"D", 0, false, {}}});
    RowList& l = t.list;
    QTreeWidgetItem* c = l.itemAtRow(2);
    QTreeWidgetItem* d = l.itemAtRow(3);
    EXPECT_EQ(l.rowOf(d), 3);
    l.setExpanded(1, true);
    EXPECT_EQ(l.rowOf(l.itemAtRow(2)), 2);
    EXPECT_EQ(l.rowOf(c), 4);
    EXPECT_EQ(l.rowOf(d), 5);
    // Closing moves them back.
    l.setExpanded(1, false);
    EXPECT_EQ(l.rowOf(d), 3);
    EXPECT_EQ(l.rowOf(c), 2);
}

TEST(RowList, RowNumbersFollowTheViewThroughRandomOpeningClosingAndSelecting)
{
    int failedSequences = 0;
    QString firstFault;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        TreeList t(randomTree(rng));
        RowList& l = t.list;
        // What differs from the view now, or empty.
        auto compare = [&](bool everyRow) -> QString {
            const std::vector<QTreeWidgetItem*> order = t.viewOrder();
            if (l.ListCount() != int(order.size()))
                return QString("%1 rows, the view %2").arg(l.ListCount()).arg(order.size());
            // Numbers asked for in a random order, a few at a time, as clicks and keys ask.
            const size_t asks = everyRow ? order.size() : 1 + rng() % 4;
            for (size_t k = 0; k < asks && !order.empty(); ++k) {
                const size_t at = everyRow ? k : rng() % order.size();
                if (l.rowOf(order[at]) != int(at) || l.itemAtRow(int(at)) != order[at])
                    return QString("row %1 is numbered %2").arg(at).arg(l.rowOf(order[at]));
            }
            const QList<QTreeWidgetItem*> sel = l.selectedItems();
            const auto selAt = sel.isEmpty() ? order.end() : std::find(order.begin(), order.end(), sel.first());
            const int want = selAt == order.end() ? -1 : int(selAt - order.begin());
            if (l.ListIndex() != want)
                return QString("ListIndex %1, the view's selected row %2").arg(l.ListIndex()).arg(want);
            // Each listed row belongs under the row it is shown under.
            for (QTreeWidgetItem* item : order) {
                const int parent = item->parent() ? nodeOf(item->parent()) : 0;
                if (t.nodes[size_t(nodeOf(item))].parent != parent)
                    return item->text(0) + " listed under the wrong folder";
            }
            return {};
        };
        QString fault;
        for (int step = 0; step < 40 && fault.isEmpty(); ++step) {
            const int row = int(rng() % unsigned(l.ListCount()));
            QTreeWidgetItem* item = l.itemAtRow(row);
            const bool folder = t.nodes[size_t(nodeOf(item))].folder;
            const char* op = "";
            t.expecting = item;
            t.clicked = -2;
            t.closed.clear();
            switch (rng() % 10) {
            case 0:
                op = "opening or closing by number";
                if (folder)
                    l.setExpanded(row, !l.Expanded(row));
                break;
            case 1:
                op = "opening or closing by item (the arrow)";
                if (folder)
                    item->setExpanded(!item->isExpanded());
                break;
            case 2:
                op = "selecting by number";
                l.setListIndex(row);
                break;
            case 3:
                op = "the view's own click";
                l.setCurrentItem(item);
                emit l.itemClicked(item, 0);
                if (t.clicked != row)
                    t.fault = QString("a click on row %1 told row %2").arg(row).arg(t.clicked);
                break;
            case 4:
                op = "Right or Left on the current row";
                l.setCurrentItem(item);
                press(&l, rng() % 2 ? Qt::Key_Right : Qt::Key_Left);
                break;
            case 5: {
                op = "closing every row";
                t.expecting = nullptr;
                std::vector<QTreeWidgetItem*> open;
                for (int i = 0; i < l.topLevelItemCount(); ++i)
                    if (l.topLevelItem(i)->isExpanded())
                        open.push_back(l.topLevelItem(i));
                l.collapseAllRows();
                if (t.closed != open)
                    t.fault = QString("%1 rows closed, told of %2").arg(open.size()).arg(t.closed.size());
                break;
            }
            case 6: {
                op = "opening every row, laid out once";
                t.expecting = nullptr;
                const RowList::LayoutOnce once(l);
                for (int r = 0; r < l.ListCount(); ++r)
                    if (l.isFolder(r))
                        l.setExpanded(r, true);
                break;
            }
            default:
                op = "Up or Down";
                t.expecting = nullptr;
                press(&l, rng() % 2 ? Qt::Key_Up : Qt::Key_Down);
                break;
            }
            t.expecting = nullptr;
            fault = !t.fault.isEmpty() ? t.fault : compare(false);
            if (!fault.isEmpty())
                fault = QString("seed %1, step %2 (%3): %4").arg(seed).arg(step).arg(op, fault);
        }
        if (fault.isEmpty())
            fault = compare(true);
        if (!fault.isEmpty() && failedSequences++ == 0)
            firstFault = fault;
    }
    EXPECT_EQ(failedSequences, 0) << "of 300; the first: " << firstFault.toStdString();
}
