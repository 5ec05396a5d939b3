#include "help/viewer/RowList.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace {
constexpr int kCellRole = Qt::UserRole + 1;  // + column
constexpr int kTagRole = Qt::UserRole + 64;  // + column
}  // namespace

RowList::RowList(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setUniformRowHeights(true);
    // The window's own double-click handler toggles the row.
    setExpandsOnDoubleClick(false);
    setDragEnabled(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(this, &QTreeWidget::itemExpanded, this, &RowList::onExpanded);
    connect(this, &QTreeWidget::itemCollapsed, this, &RowList::onCollapsed);
    // Clicks arrive after the list has selected the row, so the first click
    // on a list with nothing selected opens its topic too.
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { emit cellClick(rowOf(item)); });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this] { emit doubleClick(); });
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { emit change(); });
}

RowList::LayoutOnce::LayoutOnce(RowList& list) : m_list(list)
{
    // A layout pending makes the view only note each row opened or closed.
    if (m_list.m_layoutHeld++ == 0)
        m_list.scheduleDelayedItemsLayout();
}

RowList::LayoutOnce::~LayoutOnce()
{
    if (--m_list.m_layoutHeld == 0)
        m_list.executeDelayedItemsLayout();
}

void RowList::DeleteAllRows()
{
    m_opening = nullptr;
    clear();
    m_rows.clear();
    m_rowOf.clear();
    m_indexedUpTo = 0;
}

QTreeWidgetItem* RowList::newRow(const QString& text, bool folder)
{
    auto* item = new QTreeWidgetItem(QStringList{text});
    if (folder)
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

void RowList::addRows(const QList<QTreeWidgetItem*>& items)
{
    if (items.isEmpty())
        return;
    if (m_opening) {
        // Shown with the rest of the opening row's children once it has opened.
        m_opening->addChildren(items);
    } else {
        addTopLevelItems(items);
        m_rows.insert(m_rows.end(), items.begin(), items.end());
    }
}

QTreeWidgetItem* RowList::AddFolder(const QString& text)
{
    QTreeWidgetItem* item = newRow(text, true);
    addRows({item});
    return item;
}

QTreeWidgetItem* RowList::AddRow(const QString& text)
{
    QTreeWidgetItem* item = newRow(text, false);
    addRows({item});
    return item;
}

int RowList::ListCount() const { return int(m_rows.size()); }

QTreeWidgetItem* RowList::itemAtRow(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)] : nullptr;
}

int RowList::rowOf(const QTreeWidgetItem* item) const
{
    if (!item)
        return -1;
    // A number written before rows moved may be stale; it is used only when
    // that row still holds the item. Otherwise the item lies at or past
    // m_indexedUpTo, since every row before it carries its right number.
    const auto known = m_rowOf.constFind(item);
    if (known != m_rowOf.constEnd() && *known < qsizetype(m_rows.size()) && m_rows[size_t(*known)] == item)
        return int(*known);
    // Rows are indexed in order as far as the item asked for.
    while (m_indexedUpTo < qsizetype(m_rows.size())) {
        const QTreeWidgetItem* at = m_rows[size_t(m_indexedUpTo)];
        m_rowOf.insert(at, m_indexedUpTo);
        ++m_indexedUpTo;
        if (at == item)
            return int(m_indexedUpTo - 1);
    }
    return -1;
}

void RowList::rowsMovedFrom(qsizetype row) { m_indexedUpTo = std::min(m_indexedUpTo, row); }

std::vector<QTreeWidgetItem*> RowList::shownBelow(QTreeWidgetItem* item)
{
    std::vector<QTreeWidgetItem*> out;
    std::vector<QTreeWidgetItem*> stack;
    for (int i = item->childCount() - 1; i >= 0; --i)
        stack.push_back(item->child(i));
    while (!stack.empty()) {
        QTreeWidgetItem* next = stack.back();
        stack.pop_back();
        out.push_back(next);
        if (next->isExpanded())
            for (int i = next->childCount() - 1; i >= 0; --i)
                stack.push_back(next->child(i));
    }
    return out;
}

int RowList::ListIndex() const
{
    const QList<QTreeWidgetItem*> sel = selectedItems();
    return sel.isEmpty() ? -1 : rowOf(sel.first());
}

void RowList::setListIndex(int row)
{
    QTreeWidgetItem* item = itemAtRow(row);
    if (!item) {
        clearSelection();
        return;
    }
    setCurrentItem(item);
    item->setSelected(true);
    scrollToItem(item);
}

QString RowList::List(int row) const
{
    const QTreeWidgetItem* item = itemAtRow(row);
    return item ? item->text(0) : QString();
}

QString RowList::Cell(int row, int column) const
{
    const QTreeWidgetItem* item = itemAtRow(row);
    return item ? itemCell(item, column) : QString();
}

void RowList::setCell(int row, int column, const QString& text)
{
    if (QTreeWidgetItem* item = itemAtRow(row))
        setItemCell(item, column, text);
}

QVariant RowList::CellTag(int row, int column) const
{
    const QTreeWidgetItem* item = itemAtRow(row);
    return item ? itemTag(item, column) : QVariant();
}

bool RowList::Expanded(int row) const
{
    const QTreeWidgetItem* item = itemAtRow(row);
    return item && item->isExpanded();
}

void RowList::setExpanded(int row, bool open)
{
    if (QTreeWidgetItem* item = itemAtRow(row))
        item->setExpanded(open);
}

bool RowList::isFolder(int row) const
{
    const QTreeWidgetItem* item = itemAtRow(row);
    return item && item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
}

void RowList::setItemCell(QTreeWidgetItem* item, int column, const QString& text)
{
    if (column == 0)
        item->setText(0, text);
    else
        item->setData(0, kCellRole + column, text);
}

QString RowList::itemCell(const QTreeWidgetItem* item, int column)
{
    return column == 0 ? item->text(0) : item->data(0, kCellRole + column).toString();
}

void RowList::setItemTag(QTreeWidgetItem* item, int column, const QVariant& tag)
{
    item->setData(0, kTagRole + column, tag);
}

QVariant RowList::itemTag(const QTreeWidgetItem* item, int column) { return item->data(0, kTagRole + column); }

void RowList::onExpanded(QTreeWidgetItem* item)
{
    const int row = rowOf(item);
    // Only a row with nothing listed below it is filled; its children were dropped when it closed.
    if (item->childCount() == 0) {
        QTreeWidgetItem* outer = m_opening;
        m_opening = item;
        emit expandRow(row);
        m_opening = outer;
    }
    // A row that is not shown (inside a closed one) shows its children when that one opens.
    const int shownAt = rowOf(item);
    if (shownAt < 0)
        return;
    const std::vector<QTreeWidgetItem*> below = shownBelow(item);
    m_rows.insert(m_rows.begin() + shownAt + 1, below.begin(), below.end());
    rowsMovedFrom(shownAt + 1);
}

void RowList::onCollapsed(QTreeWidgetItem* item)
{
    const int row = rowOf(item);
    if (row >= 0) {
        const std::vector<QTreeWidgetItem*> below = shownBelow(item);
        for (const QTreeWidgetItem* gone : below)
            m_rowOf.remove(gone);
        m_rows.erase(m_rows.begin() + row + 1, m_rows.begin() + row + 1 + qsizetype(below.size()));
        rowsMovedFrom(row + 1);
    }
    const QList<QTreeWidgetItem*> gone = item->takeChildren();
    qDeleteAll(gone);
    emit collapseRow(row);
}

void RowList::collapseAllRows()
{
    const LayoutOnce once(*this);
    std::vector<QTreeWidgetItem*> open;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->isExpanded())
            open.push_back(topLevelItem(i));
    if (open.empty())
        return;
    // The rows are taken out, closed and put back in one step each way: the
    // model walks every open row the view keeps each time rows leave it, so
    // dropping each chapter's rows in turn costs chapters squared.
    QTreeWidgetItem* const current = currentItem() && !currentItem()->parent() ? currentItem() : nullptr;
    const bool selected = current && current->isSelected();
    QList<QTreeWidgetItem*> top = invisibleRootItem()->takeChildren();
    for (QTreeWidgetItem* item : open)
        qDeleteAll(item->takeChildren());
    addTopLevelItems(top);
    m_rows.assign(top.begin(), top.end());
    m_rowOf.clear();
    m_indexedUpTo = 0;
    if (current) {
        setCurrentItem(current, 0, selected ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::NoUpdate);
    }
    for (QTreeWidgetItem* item : open)
        emit collapseRow(rowOf(item));
}

void RowList::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && ListIndex() >= 0) {
        emit rowActivated(ListIndex());
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}
