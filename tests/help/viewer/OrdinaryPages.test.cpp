#include "help/viewer/PageMeasure.h"

#include "tests/help/viewer/OrdinaryPages.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <vector>

using namespace pagemeasuretest;

namespace {

constexpr quint32 kSeed = 38;
// Mixed pages after one page of each shape.
constexpr int kMixedPages = 8;
// Qt lays out each ordinary page in well under this; a refused page it lays
// out faster is one the view should have shown.
constexpr double kQtQuickMs = 500;

// Each shape at a size real pages of it reach.
qsizetype shapeSize(PageShape shape)
{
    switch (shape) {
    case PageShape::BrLines:  // about 2,500 lines
    case PageShape::LinkIndex:
    case PageShape::HeadText:
        return 150000;
    case PageShape::ApiReference:
        return 250000;
    case PageShape::Pictures:
    case PageShape::NestedLists:
        return 60000;
    default:
        return 100000;
    }
}

}  // namespace

// Pages as documentation writes them, each shape alone and then mixed, up to
// 300 KB, with every entry of what Qt's reader supports at the values such
// pages give it: the view shows each one Qt lays out in under half a second.
// Each refusal is listed with the page's shapes, the measure's reason and
// what Qt's own layout took.
TEST(PageMeasure, OrdinaryPagesAreShown)
{
    OrdinaryPages generator(kSeed);
    std::vector<GeneratedPage> pages;
    for (const PageShape shape : kPageShapes) {
        pages.push_back(generator.ofShape(shape, shapeSize(shape)));
        pages.back().what = QString::fromUtf8(shapeName(shape)) + " alone, " + pages.back().what;
    }
    for (int i = 0; i < kMixedPages; ++i)
        pages.push_back(generator.next());

    QStringList refused;
    for (const GeneratedPage& page : pages) {
        const help::PageMeasure m = help::measurePage(page.html);
        if (m.refusal.isEmpty())
            continue;
        const Layout qt = layOutCpu(page.html);
        if (qt.ms < kQtQuickMs)
            refused << QStringLiteral("%1\n    refused: %2\n    Qt lays it out in %3 ms, %4 px high")
                           .arg(page.what, m.refusal)
                           .arg(qt.ms, 0, 'f', 0)
                           .arg(qt.height, 0, 'f', 0);
    }
    EXPECT_TRUE(refused.isEmpty()) << refused.size() << " of " << pages.size() << " ordinary pages refused:\n"
                                   << refused.join(u'\n').toStdString();
    EXPECT_TRUE(generator.unused().isEmpty())
        << "entries no page used: " << generator.unused().join(QStringLiteral(", ")).toStdString();
}
