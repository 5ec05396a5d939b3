#include "help/viewer/RowList.h"

#include <QHeaderView>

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

void RowList::DeleteAllRows()
{
    m_opening = nullptr;
    clear();
    m_dirty = true;
}

QTreeWidgetItem* RowList::addItem(const QString& text, bool folder)
{
    auto* item = new QTreeWidgetItem(QStringList{text});
    if (folder)
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    if (m_opening)
        m_opening->addChild(item);
    else
        addTopLevelItem(item);
    m_dirty = true;
    return item;
}

QTreeWidgetItem* RowList::AddFolder(const QString& text) { return addItem(text, true); }
QTreeWidgetItem* RowList::AddRow(const QString& text) { return addItem(text, false); }

void RowList::rebuildRows() const
{
    if (!m_dirty)
        return;
    m_rows.clear();
    std::vector<QTreeWidgetItem*> stack;
    for (int i = topLevelItemCount() - 1; i >= 0; --i)
        stack.push_back(topLevelItem(i));
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        m_rows.push_back(item);
        if (item->isExpanded())
            for (int i = item->childCount() - 1; i >= 0; --i)
                stack.push_back(item->child(i));
    }
    m_dirty = false;
}

int RowList::ListCount() const
{
    rebuildRows();
    return int(m_rows.size());
}

QTreeWidgetItem* RowList::itemAtRow(int row) const
{
    rebuildRows();
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)] : nullptr;
}

int RowList::rowOf(const QTreeWidgetItem* item) const
{
    rebuildRows();
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i] == item)
            return int(i);
    return -1;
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
    m_dirty = true;
    // Only a row with nothing listed below it is filled; its children were dropped when it closed.
    if (item->childCount() > 0)
        return;
    QTreeWidgetItem* outer = m_opening;
    m_opening = item;
    emit expandRow(rowOf(item));
    m_opening = outer;
    m_dirty = true;
}

void RowList::onCollapsed(QTreeWidgetItem* item)
{
    const QList<QTreeWidgetItem*> gone = item->takeChildren();
    qDeleteAll(gone);
    m_dirty = true;
    emit collapseRow(rowOf(item));
}
