#pragma once

// A simulated QM27DT module on a pseudo-terminal, for tests and for trying the
// program without hardware. It is written from the module's side of the line
// and shares no code with the program's loader, so that it checks it.
//
//   qm27dtsim::Options o;                 // main firmware, version 1.23
//   qm27dtsim::Simulator sim(o);
//   sim.start();                          // false when no pty could be made
//   port.setSerialPort(sim.slavePath());  // the program opens this path
//   ...
//   sim.image();                          // module memory 0x800-0x7DBF as received
//
// The module answers only while the line runs at 9600 bit/s (it reads the
// pty's speed), as the real one sees garbage at any other speed:
//   ";;"  -> ";"                          in either state
//   "V"   -> "V" in the bootloader; mainAnswerToV in main firmware
//   "V;"  -> "V" + version + ";"          main firmware only
//   "D"   -> "D", and the bootloader waits for 68-byte blocks
//   block -> "A" (data block), "B" (reset block), else refusalByte
// After "B" it restarts into main firmware when the words of 0x800-0x7DBF sum
// to zero (and stayInBootloader is off); it then reports the version found in
// the received image at versionAddress (4 ASCII characters, "d.dd").
// All member functions are safe to call from any thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qm27dtsim {

enum class State { Main, Bootloader, Download, Silent };

struct Options {
    State start = State::Main;
    std::string version = "1.23";        // what main firmware reports before any load
    std::string mainAnswerToV = "?";     // main firmware's answer to a bare "V"
    bool paced = false;                  // put bytes on the line at 9600 8N1 (1.04 ms each)
    int replyLatencyMs = 0;              // before every reply
    int replyPieces = 1;                 // replies split into this many pieces...
    int pieceGapMs = 20;                 // ...this far apart
    bool lowerCase = false;              // "v", "d", "a", "b"
    bool leadingSemicolon = false;       // ";V1.23;" for the version query
    int silentOnDownloadRequest = 0;     // ignore the n-th "D" (1-based; 0: none)
    int restartDelayMs = 0;              // main firmware's "D": answer after this restart
    int silentOnBlock = 0;               // take the n-th block frame but do not answer it
    std::vector<int> dropBlocks;         // lose bytes of these blocks (1-based, resends count)...
    int dropBytes = 1;                   // ...this many
    int lateAckBlock = 0;                // answer the n-th block...
    int lateAckMs = 0;                   // ...this late
    char refusalByte = 'N';              // answer to a frame that fails its checks
    bool extraByteAfterRefusal = false;  // a second byte right after each refusal
    bool stayInBootloader = false;       // no restart after "B"
    std::string versionAfterLoad;        // report this after a load instead of the image's
    std::uint32_t versionAddress = 0x804;
};

// What happened on the line, for tests.
struct Counters {
    int downloadRequests = 0;  // "D" seen (answered or not)
    int framesReceived = 0;    // complete 68-byte frames
    int blocksAccepted = 0;    // "A"
    int refusals = 0;
    int resets = 0;        // "B"
    int ignoredBytes = 0;  // bytes received while the line was not at 9600
};

class Simulator {
public:
    explicit Simulator(Options options = {});
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    bool start();
    void stop();

    // The path the program opens (/dev/pts/N).
    std::string slavePath() const;
    State state() const;
    // 30144 bytes, module addresses 0x800-0x7DBF; 0xFF where nothing arrived.
    std::vector<std::uint8_t> image() const;
    Counters counters() const;
    // The version main firmware reports now.
    std::string reportedVersion() const;
    // Steady-clock moments of the first "D" and of the last "B" leaving the
    // module (its last bit on the wire); zero when not seen.
    std::chrono::steady_clock::time_point firstDownloadRequestAt() const;
    std::chrono::steady_clock::time_point resetAcknowledgedAt() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace qm27dtsim
