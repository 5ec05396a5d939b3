/*
 * Turns characters into checked records: ReadLine looks for a colon, then builds each byte from
 * two ReadChar calls while ReadByte keeps the running sum, and atEnd refills the buffer underneath
 * when the input is a device. readToEnd repeats ReadLine until the end record or a fault.
 * storeInto has to come before reading, since data records met without an image are only checked.
 * The offset of an address record stays in force until the next one.
 */
#include "device/IntelHexReader.h"

#include "core/Globals.h"
#include "platform/Effects.h"

#include <QIODevice>

IntelHexReader::IntelHexReader(QByteArray content) : m_data(std::move(content)) {}

IntelHexReader::IntelHexReader(QIODevice* source, std::function<void()> betweenPieces)
    : m_source(source), m_betweenPieces(std::move(betweenPieces))
{
}

bool IntelHexReader::atEnd()
{
    if (m_pos < m_data.size())
        return false;
    if (!m_source)
        return true;
    constexpr qint64 kPieceBytes = 64 * 1024;
    // A read error gives an empty piece too, and so counts as the end of the input.
    m_data = m_source->read(kPieceBytes);
    m_pos = 0;
    if (m_betweenPieces)
        m_betweenPieces();
    return m_data.isEmpty();
}

void IntelHexReader::storeInto(std::vector<std::uint8_t>* image, std::uint32_t low, std::uint32_t high, int lastIndex)
{
    m_image = image;
    m_low = low;
    m_high = high;
    m_lastIndex = lastIndex;
}

int IntelHexReader::ReadChar()
{
    while (!atEnd()) {
        // The unsigned cast keeps bytes from 0x80 up positive, so -1 can mean only the end of the
        // input.
        const int c = static_cast<unsigned char>(m_data[m_pos++]);
        if (c != '\r' && c != '\n')
            return c;
    }
    return -1;
}

std::uint8_t IntelHexReader::NibbleToBin(int c)
{
    if (c >= '0' && c <= '9')
        return std::uint8_t(c - '0');
    if (c >= 'a' && c <= 'f')
        return std::uint8_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return std::uint8_t(c - 'A' + 10);
    if (c < 0) {
        m_cutOff = true;
    } else if (!m_badCharShown) {
        // A binary or HTML file would otherwise raise one modal box per
        // character; one per file says the same.
        m_badCharShown = true;
        platform::MsgBox(kBadCharacter);
    }
    // The 0 returned stands in for the digit, so the record is read on to its full length and
    // judged afterwards.
    m_fIsReadOK = false;
    return 0;
}

std::uint8_t IntelHexReader::ReadByte()
{
    const std::uint8_t high = NibbleToBin(ReadChar());
    const std::uint8_t low = NibbleToBin(ReadChar());
    const std::uint8_t value = std::uint8_t(high * 16 + low);
    m_bCheckSum = std::uint8_t(m_bCheckSum + value);
    return value;
}

std::uint16_t IntelHexReader::ReadWord()
{
    const std::uint16_t first = ReadByte();
    // The first byte has its own statement because two ReadByte calls in one expression could run
    // in either order. 12 then 34 gives 0x1234.
    return std::uint16_t(first * 256 + ReadByte());
}

bool IntelHexReader::SkipToColon()
{
    m_fIsReadOK = true;
    for (;;) {
        // Whatever stands before a mark is skipped without a fault. Testing the end first also
        // catches the -1 of an exhausted input.
        const int c = ReadChar();
        // A mark that is the file's last byte starts no record.
        if (atEnd()) {
            m_fIsReadOK = false;
            return false;
        }
        if (c == ':')
            return true;
    }
}

void IntelHexReader::fail(const char* statusLine)
{
    m_fIsReadOK = false;
    Globals::SetStatusText(statusLine, false);
}

bool IntelHexReader::ReadLine()
{
    for (;;) {
        m_bCheckSum = 0;
        if (!SkipToColon()) {
            Globals::SetStatusText(kMissingEnd, false);
            return false;
        }
        m_bcb = ReadByte();
        const std::uint16_t address = ReadWord();
        const std::uint8_t type = ReadByte();
        for (int i = 0; i < m_bcb; ++i)
            m_abData[i] = ReadByte();
        // The checksum byte goes behind the data; with 255 data bytes it takes index 255, the
        // array's last.
        m_abData[m_bcb] = ReadByte();
        // Tested before the sum, because the zeros standing in for absent digits would otherwise
        // show up as a checksum error.
        if (m_cutOff) {
            fail(kMissingEnd);
            return false;
        }
        if (m_bCheckSum != 0) {
            fail(kChecksumError);
            return false;
        }
        switch (type) {
        case 0x00:
            if (m_image && m_fIsReadOK) {
                // Only the record's first address is tested here, and lastIndex then bounds each
                // byte. With low 0x800, a record at 0x810 starts at index 16.
                const std::uint32_t target = m_dwOffset + address;
                if (target >= m_low && target < m_high) {
                    const std::uint32_t first = target - m_low;
                    for (int i = 0; i < m_bcb; ++i) {
                        const std::int64_t index = std::int64_t(first) + i;
                        if (index > m_lastIndex)
                            break;
                        (*m_image)[size_t(index)] = m_abData[i];
                        ++m_bytesStored;
                    }
                }
            }
            break;
        case 0x01:
            m_fIsEndOfFile = true;
            break;
        case 0x02:
        case 0x04:
            // The offset lives in the first two data bytes; a shorter record
            // would take a stale byte from an earlier record.
            if (m_bcb < 2) {
                fail(kShortAddressRecord);
                return false;
            }
            // Type 02 with bytes 10 00 gives 0x1000 * 16 = 0x10000; type 04 reaches the same
            // offset with 00 01.
            m_dwOffset = std::uint32_t(m_abData[0] * 256 + m_abData[1]) * (type == 0x02 ? 16u : 65536u);
            break;
        case 0x03:
        case 0x05:
            break;
        default:
            fail(kUnknownType);
            return false;
        }
        // Address and start records loop on, so a true return means a data record or the end
        // record was read.
        if (!m_fIsReadOK || m_fIsEndOfFile || type == 0x00)
            return m_fIsReadOK;
    }
}

bool IntelHexReader::readToEnd()
{
    while (ReadLine() && !m_fIsEndOfFile) {
    }
    // Both flags count: an end record holding a bad digit sets the first but not the second.
    return m_fIsEndOfFile && m_fIsReadOK;
}
