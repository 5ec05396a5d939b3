#include "core/FirmwareNames.h"

#include <gtest/gtest.h>

TEST(FirmwareNames, NewestIsTheFirstWithTheStrictlyGreatestValue)
{
    struct Case {
        QStringList names;
        int expected;
    };
    const Case cases[] = {
        {{"xmcu120.hex", "XMCU123.HEX", "xmcu123.hex"}, 1},
        {{"xmcu.hex", "xmcu000.hex", "xmcuabc.hex"}, -1},
        {{"readme.txt", "xmcu123.bin", "axmcu123.hex", "xmcu12b.hex"}, 3},
        {{}, -1},
        {{"xmcu9.hex", "xmcu10.hex", "xmcu010.hex"}, 1},
        {{"x.hex", ".hex", "xmcu"}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirmwareNames::newestIndex(c.names, "xmcu", ".hex"), c.expected) << c.names.join(",").toStdString();
}

TEST(FirmwareNames, MiddlePartKeepsItsLeadingZeros)
{
    EXPECT_EQ(FirmwareNames::middlePart("XMCU0123.HEX", "xmcu", ".hex"), "0123");
    EXPECT_EQ(FirmwareNames::middlePart("xmcu.hex", "xmcu", ".hex"), "");
    EXPECT_EQ(FirmwareNames::middlePart("notes.rtf", "xmcu", ".hex"), "");
}

TEST(FirmwareNames, NamesThatOnlyResembleFirmwareNeverWin)
{
    const QStringList names = {"XMCU0123.HEX",     "xmcu0123.hex", "qm27DTfwnotes.rtf",
                               "xmcu0122.hex.bak", "xmcuab.hex",   ""};
    EXPECT_EQ(FirmwareNames::newestIndex(names, "xmcu", ".hex"), 0);
    // No exponent: "1e3" is the number 1.
    EXPECT_EQ(FirmwareNames::newestIndex({"xmcu1e3.hex", "xmcu2.hex"}, "xmcu", ".hex"), 1);
}
