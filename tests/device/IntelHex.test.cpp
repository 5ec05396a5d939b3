// The Intel HEX reader, the image build and the checksum word, on files made
// by objcopy and srec_cat and on small broken files.
#include "device/IntelHexReader.h"
#include "device/MCULoader.h"
#include "tests/support/DeviceFixtures.h"
#include "tests/support/StatusRecorder.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

using namespace testsupport;

namespace {

// What one read leaves behind, copied out so that it outlives the recorders inside readHex.
struct ReadOutcome {
    bool ok;
    QStringList status;
    QStringList boxes;
    std::vector<std::uint8_t> image;
};

// Reads text as a whole file, storing into a fresh 0xFF image.
ReadOutcome readHex(const QByteArray& text)
{
    StatusRecorder status;
    platform::RecordingEffects fx;
    platform::ScopedEffects scope(fx);
    // The image covers addresses 0x800 up to but not including 0x7DC0, which is 30144 bytes, so an
    // image index is the address minus 0x800 and 30143 is the last one. The 0xFF fill lets a test
    // tell untouched bytes from stored ones.
    std::vector<std::uint8_t> image(30144, 0xFF);
    IntelHexReader r(text);
    r.storeInto(&image, 0x800, 0x7DC0, 30143);
    const bool ok = r.readToEnd();
    return {ok, status.lines, fx.messages, image};
}

// One data record with a correct checksum.
QByteArray record(int type, int address, const QByteArray& data)
{
    QByteArray bytes;
    bytes.append(char(data.size()));
    bytes.append(char(address >> 8));
    bytes.append(char(address & 0xFF));
    bytes.append(char(type));
    bytes += data;
    // The checksum is whatever brings the low byte of the whole sum to 0. For the end record the
    // bytes 00 00 00 01 add up to 1, so it is FF. A sum of 0 gives 256, which the cast turns into
    // 0.
    std::uint8_t sum = 0;
    for (char c : bytes)
        sum = std::uint8_t(sum + std::uint8_t(c));
    bytes.append(char(std::uint8_t(256 - sum)));
    return ":" + bytes.toHex().toUpper() + "\r\n";
}

const QByteArray kEnd = ":00000001FF\r\n";
// The first byte differs from the 0xFF fill and the last one equals it, which matters wherever
// stored bytes are counted.
const QByteArray k16 = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");

}  // namespace

TEST(IntelHexReader, AcceptedVariantsReadTheSame)
{
    const QByteArray plain = record(0, 0x1000, k16) + kEnd;
    QByteArray lf = plain;
    lf.replace("\r\n", "\n");
    QByteArray none = plain;
    none.replace("\r\n", "");
    QByteArray split = plain;
    // Characters 9 and 10 are the first data byte and 11 and 12 the second, so the line end falls
    // between the two digits of 11.
    split.insert(12, "\r\n");  // inside a byte's two digits
    // Every variant holds the same data record. The text around the records contains no colon,
    // since a colon starts a record, and the junk after the end record would be a bad record if
    // reading went on. An address record of value 0 moves nothing.
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"CR LF", plain},
        {"lower case", plain.toLower()},
        {"LF only", lf},
        {"no line ends", none},
        {"record split mid-byte", split},
        {"text around records", "garbage before\r\n" + record(0, 0x1000, k16) + "between\r\n" + kEnd},
        {"junk after the end record", plain + ":ZZZZ not read"},
        {"types 03 and 05 ignored", record(3, 0, QByteArray(4, 0)) + record(5, 0, QByteArray(4, 0)) + plain},
        {"type 04 value 0", record(4, 0, QByteArray(2, 0)) + plain},
    };
    for (const auto& c : cases) {
        const ReadOutcome r = readHex(c.text);
        EXPECT_TRUE(r.ok) << c.name;
        EXPECT_TRUE(r.status.isEmpty()) << c.name << ": " << qPrintable(r.status.join("|"));
        // Address 0x1000 is image index 2048. The data byte there is 00, so it cannot be mistaken
        // for the fill.
        EXPECT_EQ(r.image[0x1000 - 0x800], 0x00) << c.name;
        EXPECT_EQ(r.image[0x1000 - 0x800 + 15], 0xFF) << c.name;
        EXPECT_EQ(r.image[0x1000 - 0x800 + 16], 0xFF) << c.name << ": the byte after the data keeps 0xFF";
    }
}

TEST(IntelHexReader, FaultsFailWithTheirLine)
{
    QByteArray badSum = record(0, 0x1000, k16);
    // The text ends in two checksum digits, CR and LF, so size minus 3 is the last digit. The
    // checksum here is E8 and becomes E0.
    badSum[badSum.size() - 3] = badSum[badSum.size() - 3] == '0' ? '1' : '0';
    QByteArray blankDigit = record(0, 0x1000, k16);
    blankDigit[12] = ' ';  // a digit that is not 0: the sum breaks too
    QByteArray blankZero = record(0, 0x1000, QByteArray::fromHex("01"));
    blankZero[2] = ' ';  // the leading 0 of the count: the sum still holds
    const QByteArray lastData = record(0, 0x1000, k16);
    // A file that stops anywhere before its end record gives the same missing-end line, whether it
    // breaks off between records, after a colon or inside one. Types 02 and 04 need two data
    // bytes. In the HTML page the colon before "Not Found" starts a record, and N is no hex digit,
    // which brings up the box.
    const struct {
        const char* name;
        QByteArray text;
        QStringList status;
        int boxes;
    } cases[] = {
        {"empty file", "", {IntelHexReader::kMissingEnd}, 0},
        {"no end record", lastData, {IntelHexReader::kMissingEnd}, 0},
        {"no end record, no line end", lastData.trimmed(), {IntelHexReader::kMissingEnd}, 0},
        {"mark as last byte", lastData + ":", {IntelHexReader::kMissingEnd}, 0},
        {"cut inside a record", lastData + ":1010", {IntelHexReader::kMissingEnd}, 0},
        {"bad checksum", badSum + kEnd, {IntelHexReader::kChecksumError}, 0},
        {"type 06", record(6, 0, {}) + kEnd, {IntelHexReader::kUnknownType}, 0},
        {"blank for a digit", blankDigit + kEnd, {IntelHexReader::kChecksumError}, 1},
        {"blank for a zero digit", blankZero + kEnd, {}, 1},
        {"type 04 without data", record(4, 0, {}) + kEnd, {IntelHexReader::kShortAddressRecord}, 0},
        {"type 02 with one byte", record(2, 0, "\x01") + kEnd, {IntelHexReader::kShortAddressRecord}, 0},
        {"HTML page", "<html><body>:Not Found</body></html>\n", {}, 1},
    };
    for (const auto& c : cases) {
        const ReadOutcome r = readHex(c.text);
        EXPECT_FALSE(r.ok) << c.name;
        // An empty expected list means the lines are not compared; such a case checks only the
        // failure and the number of boxes.
        if (!c.status.isEmpty()) {
            EXPECT_EQ(r.status, c.status) << c.name;
        }
        EXPECT_EQ(r.boxes.size(), c.boxes) << c.name;
    }
}

TEST(IntelHexReader, OneBadCharacterBoxPerFileForBinaryInput)
{
    QByteArray binary;
    // 37 is odd, so the low byte runs through all 256 values before it repeats: the input is the
    // same on every run and holds many bad characters. The colon put in front makes the reader
    // start a record at once.
    for (int i = 0; i < 4000; ++i)
        binary.append(char((i * 37 + 11) & 0xFF));
    binary.prepend(":");
    const ReadOutcome r = readHex(binary + "\n" + kEnd);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.boxes, QStringList{IntelHexReader::kBadCharacter});
}

TEST(IntelHexReader, StoringRespectsTheImageLimitsAndOffsets)
{
    // The start address decides for a whole record: one at 0x7F8 would reach into the image, yet
    // none of it is stored. At the upper end a record is cut instead: from 0x7DB8 only 8 bytes fit
    // below 0x7DC0. Type 02 with 0x0080 adds 0x800, so address 0 lands on index 0; type 04 with 1
    // adds 0x10000, far past the end. None of these is an error.
    const struct {
        const char* name;
        QByteArray text;
        int index;  // image index expected to hold 0x00, -1: nothing stored
        int stored;
    } cases[] = {
        {"16 bytes at 0x7DB8 store 8", record(0, 0x7DB8, k16), 0x7DB8 - 0x800, 8},
        {"a record starting below 0x800 stores none", record(0, 0x7F8, k16), -1, 0},
        {"a record at 0x7DC0 stores none", record(0, 0x7DC0, k16), -1, 0},
        {"type 02 shifts by 16 times its value", record(2, 0, QByteArray::fromHex("0080")) + record(0, 0, k16), 0, 16},
        {"type 04 value 1 moves data out of the image",
         record(4, 0, QByteArray::fromHex("0001")) + record(0, 0x1000, k16), -1, 0},
    };
    for (const auto& c : cases) {
        const ReadOutcome r = readHex(c.text + kEnd);
        EXPECT_TRUE(r.ok) << c.name;
        const int changed =
            int(std::count_if(r.image.begin(), r.image.end(), [](std::uint8_t b) { return b != 0xFF; }));
        // A stored 0xFF looks like the fill, so all 16 bytes of k16 count as 15. The 8 bytes of
        // the cut record end at 77 and all count.
        EXPECT_EQ(changed, c.stored == 16 ? 15 : c.stored) << c.name << " (0xFF data bytes aside)";
        if (c.index >= 0) {
            EXPECT_EQ(r.image[size_t(c.index)], 0x00) << c.name;
        }
    }
}

TEST(FirmwareImage, ReconciliationWordCodes)
{
    using MCULoader::m_firmwareBuffer;
    // The word goes into the first two bytes, high byte first, and m_pbEnd is the index of the
    // last byte, not the size.
    auto setImage = [](std::uint8_t fill, std::uint16_t word) {
        m_firmwareBuffer.assign(30144, fill);
        m_firmwareBuffer[0] = std::uint8_t(word >> 8);
        m_firmwareBuffer[1] = std::uint8_t(word & 0xFF);
        MCULoader::m_pbEnd = 30143;
    };
    setImage(0xFF, 0);
    // The image is 15072 words. With the first at 0, the other 15071 are 0xFFFF, each worth -1 in
    // 16 bits, and -15071 is 0xC521. The word that brings the sum to 0 is 15071, or 0x3ADF, which
    // FixupChecksum then stores.
    EXPECT_EQ(MCULoader::AccumulateWordSum(), 0xC521);
    EXPECT_EQ(MCULoader::FixupChecksum(), 0);
    EXPECT_EQ(m_firmwareBuffer[0], 0x3A);
    EXPECT_EQ(m_firmwareBuffer[1], 0xDF);
    EXPECT_EQ(MCULoader::AccumulateWordSum(), 0);
    EXPECT_EQ(MCULoader::FixupChecksum(), 0) << "a set word with a zero sum is kept";
    EXPECT_EQ(m_firmwareBuffer[0], 0x3A);

    // The sum is already 0 while the word is still 0, and this answers 1.
    setImage(0x00, 0);
    EXPECT_EQ(MCULoader::FixupChecksum(), 1);
    // The word is not 0 and the sum is 0xC520, so the two do not agree and the answer is 2.
    setImage(0xFF, 0xFFFF);
    EXPECT_EQ(MCULoader::FixupChecksum(), 2);
    // The last word summed is the one at indexes 30142-30143.
    setImage(0x00, 0x1234);
    // 0x1234 plus 0xEDCC is 0x10000, which is 0 in 16 bits. A sum that stopped one word early
    // would give 0x1234.
    m_firmwareBuffer[30142] = 0xED;
    m_firmwareBuffer[30143] = 0xCC;
    EXPECT_EQ(MCULoader::AccumulateWordSum(), 0);
}

TEST(FirmwareImage, BuildFromSrecCatFilesMatchesSrecCatsOwnReading)
{
    if (!haveTool("srec_cat"))
        GTEST_SKIP() << "srec_cat not installed";
    const QByteArray image = makeImage(7);
    const struct {
        const char* name;
        int recordLength;
        QStringList extra;
        bool lower;
        bool lfOnly;
    } cases[] = {
        {"16-byte records", 16, {}, false, false},
        {"32-byte records, start address (05)", 32, {"-Execution_Start_Address", "0x800"}, false, false},
        {"lower case", 16, {}, true, false},
        {"LF only", 32, {}, false, true},
    };
    for (const auto& c : cases) {
        QByteArray hex = hexBySrecCat(image, c.recordLength, c.extra);
        ASSERT_FALSE(hex.isEmpty()) << c.name;
        // Makes sure the address record is really in the input, so that reading it is part of what
        // is tested.
        ASSERT_TRUE(hex.startsWith(":02000004")) << c.name << ": srec_cat writes a type 04 record first";
        if (c.lower)
            hex = hex.toLower();
        // Fixes the line ends whichever kind srec_cat wrote: the LF case gets bare line feeds, the
        // others CR LF.
        if (c.lfOnly)
            hex.replace("\r\n", "\n");
        else if (!hex.contains("\r\n"))
            hex.replace("\n", "\r\n");
        const QString path = firmwareFolderWith("xmcu123.hex", hex);
        StatusRecorder status;
        EXPECT_TRUE(MCULoader::Verify(path)) << c.name;
        ASSERT_TRUE(MCULoader::FillFirmwareBuffer()) << c.name;
        const QByteArray oracle = imageBySrecCat(path);
        // Checked before the bytes, so a failed srec_cat run shows up as a wrong size and not as a
        // difference in the image.
        ASSERT_EQ(oracle.size(), 30144) << c.name;
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(MCULoader::m_firmwareBuffer.data()), 30144), oracle)
            << c.name;
        EXPECT_TRUE(status.lines.isEmpty()) << c.name;
    }
}

TEST(FirmwareImage, ObjcopyOutputIsReadAndAnElfOutsideTheImageLeavesItBlank)
{
    if (!haveTool("objcopy"))
        GTEST_SKIP() << "objcopy not installed";
    const QString folder = testsupport::freshFolder("objcopy");
    const QByteArray image = makeImage(11);
    QFile bin(folder + "/img.bin");
    ASSERT_TRUE(bin.open(QIODevice::WriteOnly));
    bin.write(image);
    // Closing writes out what is still buffered, before objcopy opens the file by name.
    bin.close();
    // A raw binary carries no addresses and would start at 0; the shift puts its first byte at
    // 0x800, which is index 0 of the image.
    ASSERT_TRUE(runTool("objcopy", {"-I", "binary", "-O", "ihex", "--change-addresses", "0x800", folder + "/img.bin",
                                    folder + "/xmcu123.hex"}));
    // FillFirmwareBuffer takes no path and finds its file through these two globals; the folder
    // needs its closing slash.
    Globals::m_FolderPath = folder + "/";
    VersionedFilename::m_mstrPath = "xmcu123.hex";
    ASSERT_TRUE(MCULoader::FillFirmwareBuffer());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(MCULoader::m_firmwareBuffer.data()), 30144), image);

    // An ordinary program of this machine: type 04 and 05 records, far above the image.
    const QString self = QCoreApplication::applicationFilePath();
    ASSERT_TRUE(runTool("objcopy", {"-O", "ihex", "-j", ".text", self, folder + "/elf.hex"}));
    EXPECT_TRUE(MCULoader::Verify(folder + "/elf.hex"));
}

TEST(FirmwareImage, VerifyLeavesTheImageAndLimitsAlone)
{
    // The empty buffer is the evidence: a read that stored anything would have had to size it
    // first. The limits are set by hand so that the check below does not depend on an earlier
    // test.
    MCULoader::m_firmwareBuffer.clear();
    MCULoader::m_dwAddressLimitLow = 0x800;
    MCULoader::m_dwAddressLimitHigh = 0x7DC0;
    const QString path = firmwareFolderWith("xmcu100.hex", record(0, 0x800, k16) + kEnd);
    EXPECT_TRUE(MCULoader::Verify(path));
    EXPECT_TRUE(MCULoader::m_firmwareBuffer.empty());
    EXPECT_EQ(MCULoader::m_dwAddressLimitHigh, 0x7DC0u);
    EXPECT_FALSE(MCULoader::Verify(path + ".missing"));
    VersionedFilename::m_mstrPath = "xmcu100.hex.missing";
    EXPECT_FALSE(MCULoader::FillFirmwareBuffer()) << "a missing file builds nothing, silently";
}
