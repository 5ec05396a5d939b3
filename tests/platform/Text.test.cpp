/*
 * Checks the text helpers against known pairs of input and result, kept in tables where there are
 * many. The checks in the table loops do not stop a test, so one bad row does not hide the others,
 * and each failure prints its row's input.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Text, EqualityIgnoresLetterCase)
{
    EXPECT_TRUE(ieq("Bootloader", "BOOTLOADER"));
    EXPECT_TRUE(ieq("", ""));
    EXPECT_FALSE(ieq("Main", "Mains"));
}

TEST(Text, InStrCountsFromOneAndIgnoresCase)
{
    struct Case {
        const char* hay;
        const char* needle;
        int start;
        int expected;
    };
    // Positions count from 1 and 0 means not found: the semicolon is the eighth character of "V
    // 01.23;". A search from 2 in "abcabc" skips the first a and finds 4; a start past the end
    // finds nothing.
    const Case cases[] = {
        {"V 01.23;", ";", 1, 8}, {"abc", "B", 1, 2}, {"abc", "x", 1, 0},
        {"abcabc", "a", 2, 4},   {"", "a", 1, 0},    {"abc", "c", 9, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InStr(c.hay, c.needle, c.start), c.expected) << c.hay << " / " << c.needle;
}

TEST(Text, TrimRemovesBlanksTabsAndLineEnds)
{
    EXPECT_EQ(Trim(" \t V 1.23;\r\n"), "V 1.23;");
    EXPECT_EQ(Trim("\r\n"), "");
    EXPECT_EQ(Trim("a b"), "a b");
}

TEST(Text, ValReadsTheLeadingNumber)
{
    struct Case {
        const char* text;
        double expected;
    };
    // Reading stops at the first character that does not fit: exponents are not read, so "1e3"
    // gives 1, and a second point ends "12.34.5" at 12.34. A sign must touch its digits, so "- 3"
    // gives 0.
    const Case cases[] = {
        {"123", 123}, {"0123", 123}, {"  42abc", 42}, {"-7", -7},         {"+3", 3},  {"1.5x", 1.5}, {"1e3", 1},
        {"abc", 0},   {"", 0},       {".5", 0.5},     {"12.34.5", 12.34}, {"\t9", 9}, {"- 3", 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Val(c.text), c.expected) << c.text;
}

TEST(Text, FormatPatterns)
{
    struct Case {
        double value;
        const char* pattern;
        const char* expected;
    };
    // The escaped point is a literal put between digits, not a decimal point: 123 is padded to
    // 0123 and becomes 01.23, and surplus digits go to the left. A value that rounds to zero loses
    // its minus sign. The twenty nines have no exact double and are stored as 1e20, hence the same
    // result.
    const Case cases[] = {
        {123, "00\\.00", "01.23"},
        {5, "00\\.00", "00.05"},
        {9999, "00\\.00", "99.99"},
        {12345, "00\\.00", "123.45"},
        {0, "00\\.00", "00.00"},
        {9600, "#####", "9600"},
        {12.6, "##", "13"},
        {0, "##", "0"},
        {-0.4, "##", "0"},
        {-7.6, "##", "-8"},
        // Far beyond any integer type: still the value's digits.
        {9223372036854775808.0, "##", "9223372036854775808"},
        {1e20, "##", "100000000000000000000"},
        {-1e19, "##", "-10000000000000000000"},
        {1e20, "00\\.00", "1000000000000000000.00"},
        {99999999999999999999.0, "00\\.00", "1000000000000000000.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format(c.value, c.pattern), c.expected) << c.value << " " << c.pattern;
}

TEST(Text, HexIsUpperCaseWithoutLeadingZeros)
{
    EXPECT_EQ(Hex(0), "0");
    EXPECT_EQ(Hex(0x0A), "A");
    EXPECT_EQ(Hex(0x7DBF), "7DBF");
    EXPECT_EQ(Hex(255), "FF");
}

TEST(Text, Latin1RoundTripOfEveryByte)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    EXPECT_EQ(toLatin1(fromLatin1(all)), all);
    // The euro sign has no Latin-1 byte and becomes a question mark.
    EXPECT_EQ(toLatin1(QString::fromUtf8("\u20ac")), QByteArray("?"));
}
