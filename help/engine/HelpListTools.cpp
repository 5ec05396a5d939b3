/*
 * Works out the next text size or row from the current one, keeping no state.
 */
#include "help/engine/HelpListTools.h"

namespace help {

int listTextSize(int size) { return size >= kSmallestTextSize && size <= kLargestTextSize ? size : kDefaultTextSize; }

std::optional<int> smallerTextSize(int current)
{
    // A current size above the range resets too: 20 gives 19, which listTextSize turns into 11.
    if (current > kSmallestTextSize)
        return listTextSize(current - 1);
    return std::nullopt;
}

std::optional<int> largerTextSize(int current)
{
    if (current < kLargestTextSize)
        return listTextSize(current + 1);
    return std::nullopt;
}

std::optional<int> stepRow(int rowCount, int selected, bool up)
{
    if (rowCount <= 0)
        return std::nullopt;
    // With none selected (-1), Down gives row 0 and Up gives -2, which is refused.
    const int target = up ? selected - 1 : selected + 1;
    if (target < 0 || target >= rowCount)
        return std::nullopt;
    return target;
}

}  // namespace help
