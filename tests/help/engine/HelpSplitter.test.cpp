#include "help/engine/HelpSplitter.h"

#include <gtest/gtest.h>

using namespace help;

TEST(HelpSplitter, GrabbingZoneAtTheFormLayout)
{
    // 700 by 400, lists 231 wide from the top 44, the page from x 240.
    struct Case {
        int x, y;
        bool grabs;
    };
    const Case cases[] = {
        {230, 100, false}, {231, 100, true}, {239, 100, true}, {240, 100, false},
        {235, 44, false},  {235, 45, true},  {235, 399, true}, {235, 400, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsCursorGrabbing(231, 44, 240, 400, c.x, c.y), c.grabs) << c.x << "," << c.y;
}

TEST(HelpSplitter, DragStepsInAWindowSevenHundredWide)
{
    struct Case {
        int x;
        std::optional<int> split;
    };
    const Case cases[] = {
        {400, 400},          {231, 231},          {479, 479}, {100, 230}, {229, 230},  // the left limit
        {230, std::nullopt}, {480, std::nullopt},                                      // on a limit: the split stays
        {481, 480},          {2000, 480},  // the right limit leaves the page 210 wide
    };
    for (const Case& c : cases)
        EXPECT_EQ(dragSplit(c.x, 700), c.split) << c.x;
}

TEST(HelpSplitter, ANarrowWindowKeepsTheSplitAtTheLeftLimit)
{
    // Below 450 wide the right limit would lie left of the left one and put
    // the split at 180, the navigation bar ending inside the Home button.
    for (int x : {0, 229, 231, 300, 1000})
        EXPECT_EQ(dragSplit(x, 400), 230) << x;
    EXPECT_EQ(dragSplit(230, 400), std::nullopt);
    EXPECT_EQ(dragSplit(300, 450), 230);
    EXPECT_EQ(dragSplit(300, 451), 231);
    const SplitGeometry g = splitPlacement(*dragSplit(300, 400), 400);
    EXPECT_EQ(g.viewLeft, 240);
    EXPECT_EQ(g.viewWidth, 160);
    EXPECT_EQ(g.navBarWidth, 132);  // ends at x 239, right of Home (175 to 201)
}

TEST(HelpSplitter, PlacementAtFourHundredInAWindowSevenHundredWide)
{
    const SplitGeometry g = splitPlacement(400, 700);
    EXPECT_EQ(g.listWidth, 401);
    EXPECT_EQ(g.tabsWidth, 402);
    EXPECT_EQ(g.searchFieldWidth, 360);
    EXPECT_EQ(g.searchButtonLeft, 370);
    EXPECT_EQ(g.indexFieldWidth, 395);
    EXPECT_EQ(g.grabberLeft, 403);
    EXPECT_EQ(g.viewLeft, 410);
    EXPECT_EQ(g.viewWidth, 290);
    EXPECT_EQ(g.spacerWidth, 410);
    EXPECT_EQ(g.navBarWidth, 302);
    EXPECT_EQ(g.statusLeft, 413);
    EXPECT_EQ(g.statusWidth, 271);
    // The grabbing zone follows: x 401 to 409.
    EXPECT_FALSE(IsCursorGrabbing(g.listWidth, 44, g.viewLeft, 400, 400, 100));
    EXPECT_TRUE(IsCursorGrabbing(g.listWidth, 44, g.viewLeft, 400, 401, 100));
    EXPECT_TRUE(IsCursorGrabbing(g.listWidth, 44, g.viewLeft, 400, 409, 100));
    EXPECT_FALSE(IsCursorGrabbing(g.listWidth, 44, g.viewLeft, 400, 410, 100));
}

TEST(HelpSplitter, PlacementAtTheFormSplitMatchesTheFormButTheStatusLine)
{
    const SplitGeometry g = splitPlacement(230, 700);
    EXPECT_EQ(g.listWidth, 231);
    EXPECT_EQ(g.tabsWidth, 232);
    EXPECT_EQ(g.searchFieldWidth, 190);
    EXPECT_EQ(g.searchButtonLeft, 200);
    EXPECT_EQ(g.indexFieldWidth, 225);
    EXPECT_EQ(g.grabberLeft, 233);
    EXPECT_EQ(g.viewLeft, 240);
    EXPECT_EQ(g.viewWidth, 460);
    EXPECT_EQ(g.spacerWidth, 240);
    EXPECT_EQ(g.navBarWidth, 132);
    EXPECT_EQ(g.statusLeft, 243);
    EXPECT_EQ(g.statusWidth, 441);
}

TEST(HelpSplitter, NoWidthBelowZero)
{
    // A split made far right, then the window made small.
    const SplitGeometry g = splitPlacement(480, 400);
    EXPECT_EQ(g.viewWidth, 0);
    EXPECT_EQ(g.statusWidth, 0);
}
