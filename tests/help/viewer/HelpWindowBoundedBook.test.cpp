// The real help window on books past the engine's bounds: an index of a
// million topics keeps it from starting at once, with its one message, and a
// window opens normally afterwards; contents nested 10,000 deep open at once
// and Expand All lists 64 levels. Each bound is checked by the test's own
// clock against a hang, not as a speed goal.

#include "HelpViewerTestSupport.h"

#include "help/engine/HelpIndex.h"

#include <QElapsedTimer>

using namespace helptest;

namespace {

constexpr qint64 kHangMs = 20000;

class HelpWindowBoundedBook : public HelpWindowTest {};

TEST_F(HelpWindowBoundedBook, MillionTopicIndexIsRefusedAtOnceAndTheNextWindowOpens)
{
    writeSmallBook();
    QByteArray index = "<helpindex>\n";
    for (int i = 0; i < 1000000; ++i)
        index += "<topic name=\"T" + QByteArray::number(i) + "\" source=\"pages/deep.htm\"/>\n";
    writeFile(folder + "/twindex.xml", index + "</helpindex>\n");
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(run(folder), nullptr);
    EXPECT_LT(clock.elapsed(), kHangMs);
    EXPECT_EQ(dialogs.explanations, QStringList{help::kIndexInvalidText});

    dialogs.explanations.clear();
    writeFile(folder + "/twindex.xml",
              "<helpindex><topic name='Beta' source='pages/other.htm'/><topic name='alpha' "
              "source='pages/deep.htm'/><topic name='Alpine' source='pages/shallow.htm'/></helpindex>");
    TomewiseViewer* v = run(folder);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(dialogs.explanations.isEmpty()) << dialogs.explanations.join('\n').toStdString();
    EXPECT_EQ(rows(v->IndexList), (QStringList{"Beta", "alpha", "Alpine"}));
}

TEST_F(HelpWindowBoundedBook, ContentsTenThousandDeepOpenAndExpandToSixtyFourLevels)
{
    writeSmallBook();
    QByteArray toc = "<helpbook><page name=\"Start\" source=\"QM27DTUtility.htm\"/>";
    for (int i = 1; i <= 10000; ++i)
        toc += "<chapter name=\"C" + QByteArray::number(i) + "\"><page name=\"P" + QByteArray::number(i) +
               "\" source=\"pages/deep.htm\"/>";
    for (int i = 0; i < 10000; ++i)
        toc += "</chapter>";
    writeFile(folder + "/twtoc.xml", toc + "</helpbook>");
    QElapsedTimer clock;
    clock.start();
    TomewiseViewer* v = run(folder);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(dialogs.explanations.isEmpty()) << dialogs.explanations.join('\n').toStdString();
    EXPECT_EQ(rows(v->HelpList), (QStringList{"Start", "C1"}));
    ASSERT_TRUE(v->BtnExpand->onMouseDown);
    v->BtnExpand->onMouseDown(QPoint(2, 2));
    flush();
    // The start page, then C1 to C64 with P1 to P63 beside them: P64 would be
    // the 65th level.
    const QStringList listed = rows(v->HelpList);
    EXPECT_EQ(listed.size(), 1 + 64 + 63);
    EXPECT_TRUE(listed.contains("C64"));
    EXPECT_TRUE(listed.contains("P63"));
    EXPECT_FALSE(listed.contains("P64"));
    EXPECT_FALSE(listed.contains("C65"));
    EXPECT_LT(clock.elapsed(), kHangMs);
}

}  // namespace
