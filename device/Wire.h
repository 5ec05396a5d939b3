#pragma once

// Everything the module's line protocol fixes, in one place.

#include "platform/Clock.h"

#include <chrono>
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

// Wait limits, each "more than" the figure. The waits count them in ticks of
// 1/60 s (platform::ticksIn), so each is a whole number of ticks.
constexpr std::chrono::milliseconds kLineSpeedReplyLimit{500};    // 30 ticks
constexpr std::chrono::milliseconds kStateReplyLimit{250};        // 15 ticks
constexpr std::chrono::milliseconds kCommandReplyLimit{1000};     // 60 ticks
constexpr std::chrono::milliseconds kDownloadFirstLimit{2000};    // 120 ticks
constexpr std::chrono::milliseconds kDownloadSecondLimit{20000};  // 1200 ticks
constexpr std::chrono::milliseconds kBlockAckLimit{2000};         // 120 ticks
constexpr platform::Tick kFillReplyLimit{5};                      // 1/12 s
static_assert(platform::ticksIn(kLineSpeedReplyLimit) == 30 && platform::ticksIn(kStateReplyLimit) == 15 &&
              platform::ticksIn(kCommandReplyLimit) == 60 && platform::ticksIn(kDownloadFirstLimit) == 120 &&
              platform::ticksIn(kDownloadSecondLimit) == 1200 && platform::ticksIn(kBlockAckLimit) == 120 &&
              platform::ticksIn(kFillReplyLimit) == 5);

// Pauses. A polling wait pauses kPoll between looks at the line, or less when
// a byte arrives sooner.
constexpr std::chrono::milliseconds kPoll{5};
constexpr std::chrono::milliseconds kAfterFailedLineSpeed{30};
constexpr std::chrono::milliseconds kBetweenSensing{500};
constexpr std::chrono::milliseconds kResetWait{6000};

}  // namespace wire
