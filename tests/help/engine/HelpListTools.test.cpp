/*
 * Pins the limits of the list's text size and row selection: a size outside 9 to 16 becomes 11,
 * and a step past either end gives an empty optional instead of a number.
 */
#include "help/engine/HelpListTools.h"

#include <gtest/gtest.h>

using namespace help;

TEST(HelpListTools, TextSizeStaysFromNineToSixteen)
{
    struct Case {
        int asked, set;
    };
    for (const Case& c : {Case{8, 11}, Case{9, 9}, Case{11, 11}, Case{16, 16}, Case{17, 11}, Case{0, 11}, Case{-3, 11}})
        EXPECT_EQ(listTextSize(c.asked), c.set) << c.asked;

    int size = 11;
    int presses = 0;
    // Five presses from 11 to 16 mean one point a press; the loop ends only because largerTextSize
    // gives nothing at 16.
    while (auto larger = largerTextSize(size)) {
        size = *larger;
        ++presses;
    }
    EXPECT_EQ(size, 16);
    EXPECT_EQ(presses, 5);
    EXPECT_EQ(smallerTextSize(11), 10);
    EXPECT_EQ(smallerTextSize(10), 9);
    EXPECT_EQ(smallerTextSize(9), std::nullopt);
    EXPECT_EQ(largerTextSize(16), std::nullopt);
}

TEST(HelpListTools, UpAndDownStayInsideTheList)
{
    struct Case {
        int rows, selected;
        bool up;
        std::optional<int> target;
    };
    // The target is checked against both ends, so with no rows even Down from -1 finds nothing.
    const Case cases[] = {
        {5, 2, true, 1},
        {5, 2, false, 3},
        {5, 0, true, std::nullopt},   // Up on the first row
        {5, 4, false, std::nullopt},  // Down on the last row
        {5, -1, true, std::nullopt},  // Up with nothing selected
        {5, -1, false, 0},            // Down with nothing selected takes the first row
        {0, -1, false, std::nullopt},
        {0, -1, true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stepRow(c.rows, c.selected, c.up), c.target) << c.rows << " " << c.selected << " " << c.up;
}
