#pragma once

// The boundary between the help window's lists and its page: where a press
// grabs it, where a drag puts it, and where each control goes for a split.
// Window coordinates; the split p is the page panel's last column.

#include <optional>

namespace help {

// The form's split, and the left limit of every drag.
constexpr int kLeftLimit = 230;
// A split at the right limit leaves the page this wide.
constexpr int kRightMargin = 220;

// The grabbing zone: right of the lists and left of the page, below the
// lists' top and inside the window. All four tests are strict.
bool IsCursorGrabbing(int listWidth, int listTop, int viewLeft, int windowHeight, int x, int y);

// Where a drag step to x puts the split in a window of that width, or
// nullopt when the split stays where it is. The right limit is the width
// less 220, but never left of the left limit: a narrow window keeps the
// split at 230, where the form puts it.
std::optional<int> dragSplit(int x, int windowWidth);

// The lefts and widths that a split at p sets; every other value stays.
struct SplitGeometry {
    int listWidth;  // contents, index and search lists
    int searchFieldWidth;
    int searchButtonLeft;
    int indexFieldWidth;
    int tabsWidth;
    int grabberLeft;
    int viewLeft;
    int viewWidth;
    int spacerWidth;
    int navBarWidth;
    int statusLeft;
    int statusWidth;
};

// The navigation bar keeps its left (108) and ends where the page begins.
// No width comes out below zero.
SplitGeometry splitPlacement(int p, int windowWidth, int navBarLeft = 108);

}  // namespace help
