#pragma once

// Reads Intel HEX one character at a time, as the module's firmware files
// are written: record mark ':', hex digits of either case, CR and LF ignored
// anywhere (also between the two digits of a byte), an 8-bit checksum per
// record, types 00-05. Faults are reported in the user's words as they are met
// (status lines; one message box per file for characters that are no hex
// digits). Every file gets its own reader, so a check of one file can never
// disturb an image being built from another.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QIODevice;

class IntelHexReader {
public:
    explicit IntelHexReader(QByteArray content);
    // Reads source piece by piece, so a file of any size needs little
    // memory; betweenPieces (if set) runs after each piece.
    explicit IntelHexReader(QIODevice* source, std::function<void()> betweenPieces = {});

    // Data records then go into image, index = target address - low, when
    // low <= target < high; bytes beyond lastIndex are dropped.
    void storeInto(std::vector<std::uint8_t>* image, std::uint32_t low, std::uint32_t high, int lastIndex);

    // Reads records up to and including the next data record, the end record
    // or a fault; returns m_fIsReadOK.
    bool ReadLine();
    // ReadLine until a fault or the end record; true when the file is sound.
    bool readToEnd();
    // Data bytes that went into the image so far.
    qint64 bytesStored() const { return m_bytesStored; }

    bool m_fIsReadOK = true;
    bool m_fIsEndOfFile = false;
    std::uint8_t m_bcb = 0;
    std::uint8_t m_bCheckSum = 0;
    std::array<std::uint8_t, 256> m_abData{};
    std::uint32_t m_dwOffset = 0;

    static constexpr const char* kBadCharacter = "ERROR: Bad character in BIN file";
    static constexpr const char* kChecksumError = "intel hex line checksum error";
    static constexpr const char* kUnknownType = "Unrecognized intel hex record type";
    static constexpr const char* kMissingEnd = "Missing intel hex end-of-file record";
    static constexpr const char* kShortAddressRecord = "Malformed intel hex address record";

private:
    int ReadChar();
    // Whether the input is used up (reading the next piece if there is one).
    bool atEnd();
    std::uint8_t NibbleToBin(int c);
    std::uint8_t ReadByte();
    std::uint16_t ReadWord();
    bool SkipToColon();
    void fail(const char* statusLine);

    QByteArray m_data;
    qsizetype m_pos = 0;
    QIODevice* m_source = nullptr;
    std::function<void()> m_betweenPieces;
    qint64 m_bytesStored = 0;
    bool m_cutOff = false;        // the file ended inside a record
    bool m_badCharShown = false;  // the box has been shown for this file
    std::vector<std::uint8_t>* m_image = nullptr;
    std::uint32_t m_low = 0;
    std::uint32_t m_high = 0;
    int m_lastIndex = -1;
};
