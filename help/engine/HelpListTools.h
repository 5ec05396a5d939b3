#pragma once

// The small tools under the help window's lists: the list text size and the
// step to the previous or next row.

#include <optional>

namespace help {

constexpr int kSmallestTextSize = 9;
constexpr int kLargestTextSize = 16;
// What any size outside the range becomes.
constexpr int kDefaultTextSize = 11;

// The size the six text controls get when asked for size.
int listTextSize(int size);

// The size after "smaller" or "larger" from the current one; nullopt at the limit.
std::optional<int> smallerTextSize(int current);
std::optional<int> largerTextSize(int current);

// The row to select after Up (or Down) in a list of rowCount rows with
// selected selected (-1: none); nullopt when the selection stays.
std::optional<int> stepRow(int rowCount, int selected, bool up);

}  // namespace help
