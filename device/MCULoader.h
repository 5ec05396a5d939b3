#pragma once

// The firmware loader: checks the Intel HEX file, builds the image of module
// memory 0x800-0x7DBF, settles its checksum reconciliation word, and loads it
// into the module's bootloader block by block (see device/Wire.h), showing
// progress in ProgressWin. Runs on the UI thread; the caller holds the
// LinkGuard and has shown the progress window.

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace MCULoader {

// What a load really ended with. Load() keeps the program's long-standing
// Boolean (false only for the first two and NotRespondingAfterReset); callers
// that must know whether the module got its firmware use LoadFirmware().
enum class LoadResult {
    ValidationFailed,
    ImageFailed,
    ReconciliationWordZero,
    FileChecksumNotZero,
    NoDownloadMode,
    BlockFailed,
    ResetNotAcknowledged,
    NotRespondingAfterReset,
    VersionMismatch,
    // The serial device went away during the load (its own line says so).
    PortLost,
    Loaded,
};

// Loads the newest firmware file the window found: the file
// VersionedFilename::m_mstrPath in Globals::m_FolderPath, both read once here.
LoadResult LoadFirmware();
bool Load();
// Loads the file name in folder (ending with "/") and verifies the module's
// answer against the version that name carries: what a load reads of the
// program's state is only what it is given here.
LoadResult LoadFile(const QString& folder, const QString& name);
// The result of the last load (Loaded before any).
LoadResult lastLoadResult();
// False for every result but Loaded.
inline bool succeeded(LoadResult r) { return r == LoadResult::Loaded; }

// The file name in the firmware folder (Globals::m_FolderPath).
bool ValidateIntelHex(const QString& name);

// True when the file at path reads as sound Intel HEX to its end record.
// Stores nothing: the image and its limits stay as they are.
bool Verify(const QString& path);
// Verify, and the file puts at least one byte into the module's image range:
// the check a downloaded firmware file must pass before it is kept.
bool VerifyFirmware(const QString& path);

// Image (Wire.h gives the address range), from the newest file in the
// firmware folder, or from the file at path.
bool FillFirmwareBuffer();
bool FillFirmwareBuffer(const QString& path);
std::uint16_t AccumulateWordSum();
// 0: proceed (word kept or written); 1: the word would be zero; 2: the file's
// word is set but the image does not sum to zero.
std::uint8_t FixupChecksum();

// Block protocol.
bool EnterDownloadMode();
std::uint8_t ComputeBlockChecksum(const std::uint8_t* bytes, int count);
bool ComposeBlock();
void ComposePostLoadReset();
bool WriteBlockToRadio(const std::array<std::uint8_t, 68>& block, std::uint32_t count, std::uint32_t blockNumber,
                       const QString& acknowledgement);
bool SynchronizeToBlockBoundary(std::uint32_t count, std::uint32_t& sent, QString& response);
bool SynchronizeCommon(std::uint8_t fill, std::uint32_t count, std::uint32_t& sent, QString& response);

// Shared state.
inline std::vector<std::uint8_t> m_firmwareBuffer;
inline std::array<std::uint8_t, 68> m_blockBuffer{};
inline std::uint32_t m_dwAddressLimitLow = 0;
inline std::uint32_t m_dwAddressLimitHigh = 0;
inline std::uint32_t m_dwLoadAddress = 0;
inline std::uint32_t m_dwCurrentBlockRetries = 0;
// Over every load since the program started.
inline std::uint32_t m_dwTotalBlockRetries = 0;
inline std::uint32_t m_dwHighestBlockRetries = 0;
inline int m_pbStart = 0;
inline int m_pbEnd = 0;
inline QString tcResponse;

}  // namespace MCULoader
