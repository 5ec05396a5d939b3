/*
 * Checks how the newest firmware file is picked from a list of names. The part between prefix and
 * suffix is read as a number, and the answer is the index of the greatest, or -1 when no name
 * qualifies. The last test also collects the status lines reported for names that are passed over.
 */
#include "core/FirmwareNames.h"

#include "core/Globals.h"

#include <gtest/gtest.h>

TEST(FirmwareNames, NewestIsTheFirstWithTheStrictlyGreatestValue)
{
    struct Case {
        QStringList names;
        int expected;
    };
    // In the first case 123 occurs at indexes 1 and 2, and the earlier one stays. A value of 0, as
    // in xmcu000, never wins, and xmcu12b counts as 12.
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

namespace {
// Registers itself for its own lifetime, so Globals keeps no pointer to it after the test.
class Lines : public StatusView {
public:
    Lines() { Globals::setStatusView(this); }
    ~Lines() override { Globals::setStatusView(nullptr); }
    void UpdateTimeStamp() override {}
    void SetStatus() override { lines << Globals::m_StatusMsg; }
    QStringList lines;
};
}  // namespace

TEST(FirmwareNames, AVersionTooLargeForACountIsPassedOverWithALine)
{
    Lines log;
    QStringList& lines = log.lines;
    const QStringList names = {"xmcu0200.hex", "xmcu99999999999999999999.hex", "xmcu2147483648.hex",
                               "xmcu2147483647.hex"};
    // 2147483647 is the largest 32-bit int and still counts; one more is passed over. Without it,
    // 200 at index 0 wins.
    EXPECT_EQ(FirmwareNames::newestIndex(names, "xmcu", ".hex"), 3);
    EXPECT_EQ(FirmwareNames::newestIndex(names.mid(0, 3), "xmcu", ".hex"), 0);
    EXPECT_TRUE(lines.contains("\"xmcu99999999999999999999.hex\" passed over: its version number is too large."));
    EXPECT_TRUE(lines.contains("\"xmcu2147483648.hex\" passed over: its version number is too large."));
}
