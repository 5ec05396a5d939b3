#pragma once

// A list addressed by flat row numbers, as the help window's algorithms use
// it: rows carry hidden cells beside the shown text, a tag, a picture, and
// folder rows whose children are listed when they open (directly below the
// row) and dropped when they close. The shown rows are kept in order as they
// open and close, and a row's number is found from an index that is brought
// up to date only as far as it is asked, so revealing a deep page or opening
// every chapter costs in proportion to the rows listed.

#include <QHash>
#include <QTreeWidget>
#include <QVariant>

#include <vector>

class RowList : public QTreeWidget {
    Q_OBJECT
public:
    explicit RowList(QWidget* parent = nullptr);

    void DeleteAllRows();
    // Adds a row at the end of the list, or, while an opening row's children
    // are being listed, at the end of that row's children.
    QTreeWidgetItem* AddFolder(const QString& text);
    QTreeWidgetItem* AddRow(const QString& text);
    // A row made apart from the list, to be added with addRows.
    static QTreeWidgetItem* newRow(const QString& text, bool folder);
    // Adds rows where AddRow would add each, in one step: the view and a
    // screen reader hear of them once, not once per row.
    void addRows(const QList<QTreeWidgetItem*>& items);

    int ListCount() const;
    // The selected row, -1 when none.
    int ListIndex() const;
    void setListIndex(int row);
    QString List(int row) const;
    QString Cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);
    QVariant CellTag(int row, int column) const;
    bool Expanded(int row) const;
    // Opening a closed folder row runs the expand handler before this returns.
    void setExpanded(int row, bool open);
    bool isFolder(int row) const;
    // Closes every open row, as setExpanded(row, false) on each row from the
    // top would: each open top-level row closes in turn (collapseRow is told)
    // and drops every row below it. The view is laid out once.
    void collapseAllRows();

    // While one lives, the view lays its rows out once, when the last one
    // ends, however many rows open, close or are added meanwhile: opening
    // every chapter costs one layout, not one per chapter.
    class LayoutOnce {
    public:
        explicit LayoutOnce(RowList& list);
        ~LayoutOnce();
        LayoutOnce(const LayoutOnce&) = delete;
        LayoutOnce& operator=(const LayoutOnce&) = delete;

    private:
        RowList& m_list;
    };

    QTreeWidgetItem* itemAtRow(int row) const;
    int rowOf(const QTreeWidgetItem* item) const;

    // Hidden cells and the tag live in the item's data.
    static void setItemCell(QTreeWidgetItem* item, int column, const QString& text);
    static QString itemCell(const QTreeWidgetItem* item, int column);
    static void setItemTag(QTreeWidgetItem* item, int column, const QVariant& tag);
    static QVariant itemTag(const QTreeWidgetItem* item, int column);

signals:
    // A folder row opens (its children are to be listed) or has closed.
    void expandRow(int row);
    void collapseRow(int row);
    // A row was clicked; it is already selected.
    void cellClick(int row);
    // Return or Enter on the selected row.
    void rowActivated(int row);
    void doubleClick();
    // The selection changed.
    void change();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onExpanded(QTreeWidgetItem* item);
    void onCollapsed(QTreeWidgetItem* item);
    // The rows shown below an open item: its children, and theirs when open.
    static std::vector<QTreeWidgetItem*> shownBelow(QTreeWidgetItem* item);
    // Rows from row on have moved.
    void rowsMovedFrom(qsizetype row);

    QTreeWidgetItem* m_opening = nullptr;
    int m_layoutHeld = 0;
    std::vector<QTreeWidgetItem*> m_rows;  // the shown rows, in order
    // Each row's number: right for every row before m_indexedUpTo; past it a
    // number may be stale (rows moved since it was written).
    mutable QHash<const QTreeWidgetItem*, qsizetype> m_rowOf;
    mutable qsizetype m_indexedUpTo = 0;
};
