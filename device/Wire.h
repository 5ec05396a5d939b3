#pragma once

// Everything the module's line protocol fixes, in one place.

#include <cstdint>

namespace wire {

// The program opens the port at rate index 12 (38400 bit/s); the module only
// talks at index 8 (9600 bit/s), which the first line-speed probe sets.
constexpr int kOpenRateIndex = 12;
constexpr int kModuleRateIndex = 8;
constexpr double kModuleBitsPerSecond = 9600;

// Sensing. Texts go out as their ASCII bytes with nothing added.
constexpr const char* kLineSpeedProbe = ";;";  // any first reply piece holding ';' answers it
constexpr const char* kStateProbe = "V";       // bootloader answers exactly "V"; main firmware anything else
constexpr const char* kVersionQuery = "V;";    // main firmware: "V" + 4 version characters + ";"
constexpr int kVersionReplyMinLength = 6;

// Download.
constexpr char kDownloadRequest = 'D';    // answered "D" by the bootloader
constexpr char kDataBlockAck = 'A';       // a data block was taken
constexpr char kResetBlockAck = 'B';      // the reset block was taken; the module restarts
constexpr std::uint8_t kFillByte = 0xAA;  // resynchronisation: completes a frame that lost bytes

// A block: 64 image bytes, the load address low byte first in three bytes,
// then a checksum that makes the 8-bit sum of all 68 bytes zero.
constexpr int kBlockDataBytes = 64;
constexpr int kBlockBytes = 68;
constexpr int kBlockAddressLow = 64;
constexpr int kBlockAddressMid = 65;
constexpr int kBlockAddressHigh = 66;  // 0 in a data block; kResetBlockMarker in the reset block
constexpr int kBlockChecksum = 67;
constexpr std::uint8_t kResetBlockMarker = 2;

// The module's program memory that a load replaces: 0x800 up to, not
// including, 0x7DC0. Its first 64 bytes, which hold the checksum
// reconciliation word, travel last, in the reset block.
constexpr std::uint32_t kImageLow = 0x800;
constexpr std::uint32_t kImageHigh = 0x7DC0;
constexpr std::uint32_t kImageSize = kImageHigh - kImageLow;                            // 30144
constexpr std::uint32_t kFirstDataBlock = kImageLow + kBlockDataBytes;                  // 0x840
constexpr int kDataBlockCount = int((kImageHigh - kFirstDataBlock) / kBlockDataBytes);  // 470

// Sends of one block before the load gives up.
constexpr int kMaxBlockSends = 5;

// Wait limits in ticks (1/60 s), each "more than" the figure.
constexpr int kLineSpeedReplyTicks = 30;
constexpr int kStateReplyTicks = 15;
constexpr int kCommandReplyTicks = 60;
constexpr int kDownloadFirstTicks = 120;
constexpr int kDownloadSecondTicks = 1200;
constexpr int kBlockAckTicks = 120;
constexpr int kFillReplyTicks = 5;

// Pauses in milliseconds.
constexpr int kPollMs = 5;
constexpr int kAfterFailedLineSpeedMs = 30;
constexpr int kBetweenSensingMs = 500;
constexpr int kResetWaitMs = 6000;

}  // namespace wire
