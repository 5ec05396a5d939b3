#include "help/viewer/PageMeasure.h"

#include "tests/help/viewer/OrdinaryPages.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <map>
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
    case PageShape::BrLines:  // about 2,000 lines
        return 110000;
    case PageShape::ApiReference:
        return 150000;
    case PageShape::LinkIndex:
    case PageShape::HeadText:
        return 100000;
    default:
        return 60000;
    }
}

}  // namespace

// Pages as documentation writes them, each shape alone and then mixed, up to
// 300 KB, with every entry of what Qt's reader supports at the values such
// pages give it: the quick road shows each one Qt lays out in under half a
// second, without a check. Each page sent to the check is listed with its
// shapes, the reason and what Qt's own layout took; help-pages-bench
// --ordinary runs the generator for as long as it is given.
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

    // Past a few pages sent to the check for one reason, the others are only counted:
    // laying each out would take the run past its few seconds.
    constexpr int kListedPerReason = 3;
    std::map<QString, int> listed, unlisted;
    QStringList refused;
    for (const GeneratedPage& page : pages) {
        const QString reason = help::whyNotCheap(help::measurePage(page.html));
        if (reason.isEmpty())
            continue;
        if (listed[reason] == kListedPerReason) {
            ++unlisted[reason];
            continue;
        }
        const Layout qt = layOutCpu(page.html);
        if (qt.ms >= kQtQuickMs)
            continue;
        ++listed[reason];
        refused << QStringLiteral("%1\n    sent to the check: %2\n    Qt lays it out in %3 ms, %4 px high")
                       .arg(page.what, reason)
                       .arg(qt.ms, 0, 'f', 0)
                       .arg(qt.height, 0, 'f', 0);
    }
    for (const auto& [reason, count] : unlisted)
        refused << QStringLiteral("%1 more sent to the check: %2").arg(count).arg(reason);
    EXPECT_TRUE(refused.isEmpty()) << "of " << pages.size() << " ordinary pages, sent to the check:\n"
                                   << refused.join(u'\n').toStdString();
    EXPECT_TRUE(generator.unused().isEmpty())
        << "entries no page used: " << generator.unused().join(QStringLiteral(", ")).toStdString();
}
