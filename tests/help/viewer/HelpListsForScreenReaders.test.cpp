// The help window's lists for a screen-reader user: each field and list is
// named after the tab a sighted user reads above it, and a list is filled in one step,
// so the accessibility bridge (and the view) hear of a whole index once, not
// once per topic.
#include "HelpViewerTestSupport.h"

#include <QAbstractItemModel>
#include <QAccessible>

using namespace helptest;

TEST_F(HelpWindowTest, FieldsAndListsAreNamedAfterTheTabAboveThem)
{
    TomewiseViewer w;
    const std::pair<QWidget*, const char*> names[] = {
        {w.HelpList, "Contents list"}, {w.IndexField, "Find in index"},  {w.IndexList, "Index list"},
        {w.SearchField, "Search for"}, {w.SearchList, "Search results"},
    };
    for (const auto& [widget, name] : names) {
        EXPECT_EQ(widget->accessibleName(), QString(name)) << widget->objectName().toStdString();
        EXPECT_FALSE(widget->accessibleDescription().isEmpty()) << widget->objectName().toStdString();
        // What the bridge hands a screen reader.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->text(QAccessible::Name), QString(name)) << widget->objectName().toStdString();
    }
}

TEST_F(HelpWindowTest, EachListIsFilledInOneStep)
{
    writeSmallBook();
    constexpr int kTopics = 3000;
    QByteArray topics = "<helpindex>";
    for (int i = 0; i < kTopics; ++i)
        topics += "<topic name=\"Topic " + QByteArray::number(i) + "\" source=\"pages/deep.htm\"/>";
    writeFile(folder + "/twindex.xml", topics + "</helpindex>");
    QByteArray toc = "<helpbook><page name=\"Start\" source=\"QM27DTUtility.htm\"/><chapter name=\"Many\">";
    for (int i = 0; i < 200; ++i)
        toc += "<page name=\"Deep " + QByteArray::number(i) + "\" source=\"pages/deep.htm\" key=\"deep\"/>";
    writeFile(folder + "/twtoc.xml", toc + "</chapter></helpbook>");
    TomewiseViewer* w = run(folder);
    ASSERT_NE(w, nullptr);

    // Insertions each list's model announces, and the rows they carry.
    struct Count {
        int insertions = 0;
        int rows = 0;
    };
    auto counting = [](RowList* list, Count& c) {
        return QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, list,
                                [&c](const QModelIndex&, int first, int last) {
                                    ++c.insertions;
                                    c.rows += last - first + 1;
                                });
    };
    Count index, search, contents;
    counting(w->IndexList, index);
    counting(w->SearchList, search);
    counting(w->HelpList, contents);

    w->ListIndex();
    EXPECT_EQ(w->IndexList->ListCount(), kTopics);
    EXPECT_EQ(index.insertions, 1);
    EXPECT_EQ(index.rows, kTopics);

    w->TabSelected(2);
    w->SearchField->setText("deep");
    w->StartSearch();
    settledAll();
    EXPECT_EQ(w->SearchList->ListCount(), 200);
    EXPECT_EQ(search.insertions, 1);

    w->ListTOC(folder + "/QM27DTUtility.htm");
    contents = {};
    w->HelpList->setExpanded(1, true);
    EXPECT_EQ(w->HelpList->ListCount(), 202);
    EXPECT_EQ(contents.insertions, 1);
    EXPECT_EQ(contents.rows, 200);
    // The rows filled at once are the rows listed, in order.
    EXPECT_EQ(w->IndexList->List(kTopics - 1), QString("Topic %1").arg(kTopics - 1));
    EXPECT_EQ(w->HelpList->List(201), "Deep 199");
    EXPECT_EQ(w->HelpList->rowOf(w->HelpList->itemAtRow(150)), 150);
}
