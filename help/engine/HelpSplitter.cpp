/*
 * Plain arithmetic on window coordinates, with no state: a caller tests the press, turns each drag
 * step into a split, and passes that split on for placement.
 */
#include "help/engine/HelpSplitter.h"

#include <algorithm>

namespace help {

bool IsCursorGrabbing(int listWidth, int listTop, int viewLeft, int windowHeight, int x, int y)
{
    return listWidth - 1 < x && x < viewLeft && listTop < y && y < windowHeight;
}

std::optional<int> dragSplit(int x, int windowWidth)
{
    const int rightLimit = std::max(kLeftLimit, windowWidth - kRightMargin);
    if (kLeftLimit < x && x < rightLimit)
        return x;
    // Exactly on a limit neither test holds, so the split stays. In a window 900 wide the right
    // limit is 680: x 700 gives 680, x 680 gives nullopt.
    if (x < kLeftLimit)
        return kLeftLimit;
    if (x > rightLimit)
        return rightLimit;
    return std::nullopt;
}

SplitGeometry splitPlacement(int p, int windowWidth, int navBarLeft)
{
    SplitGeometry g{};
    g.listWidth = p + 1;
    g.searchFieldWidth = std::max(0, p - 40);
    g.searchButtonLeft = p - 30;
    g.indexFieldWidth = std::max(0, p - 5);
    g.tabsWidth = p + 2;
    g.grabberLeft = p + 3;
    g.viewLeft = p + 10;
    g.viewWidth = std::max(0, windowWidth - (p + 10));
    g.spacerWidth = p + 10;
    g.navBarWidth = std::max(0, (p + 10) - navBarLeft);
    g.statusLeft = p + 13;
    g.statusWidth = std::max(0, windowWidth - (p + 29));
    return g;
}

}  // namespace help
