/*
 * Plays the module's side of a serial line on the master end of a pseudo-terminal. One worker
 * thread does the work: bytes it reads are queued in inbound with the moment they count as
 * received, handle() feeds them to the state machine, and replies wait in outbound until their due
 * time. A download is collected frame by frame, checked, stored in memory and ended by a reset
 * block, after which a delayed action may switch back to main firmware. The public methods run on
 * the caller's threads and share state, memory, counters, version and two timestamps with the
 * worker under one mutex. start() must succeed before anything is answered, and stop() joins the
 * worker before closing the descriptors.
 */
#include "tools/qm27dt-sim/Qm27dtSim.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace qm27dtsim {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// 10 bits a byte (start, 8 data, stop) at 9600 bit/s.
constexpr auto kByteTime = std::chrono::nanoseconds(1'000'000'000LL * 10 / 9600);
// The image range is half open, so kHigh itself is outside: 0x7DC0 - 0x800 = 30144 bytes, or 471
// blocks of 64.
constexpr std::uint32_t kLow = 0x800;
constexpr std::uint32_t kHigh = 0x7DC0;
// 64 data bytes, the address (low byte first), a block type, and a last byte that brings the sum
// of all 68 to zero modulo 256.
constexpr int kFrame = 68;
// How long main firmware waits after "V" for the ";" of a version query.
constexpr auto kVersionQueryWindow = 10ms;
// Counted from the moment the "B" is due on the line, not from the arrival of the reset block.
constexpr auto kRestartAfterLoad = 200ms;

// For an inbound byte, due is when the module has received it; for an outbound byte, when it may
// be written to the master.
struct Timed {
    Clock::time_point due;
    std::uint8_t byte;
};

struct Action {
    Clock::time_point due;
    std::function<void()> run;
};

}  // namespace

struct Simulator::Impl {
    Options opt;
    int master = -1;
    int slave = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::string slaveName;
    std::thread thread;
    std::atomic<bool> running{false};

    // Guards the fields from here down to resetAck. It is not recursive, so handle() copies the
    // state and lets go of the lock before it calls handleFrameByte(), which locks again.
    mutable std::mutex mu;
    State state = State::Main;
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(kHigh - kLow, 0xFF);
    Counters counters;
    std::string version;
    Clock::time_point firstD{};
    Clock::time_point resetAck{};

    // Thread-only state.
    std::deque<Timed> inbound;
    std::deque<Timed> outbound;
    std::vector<Action> actions;
    Clock::time_point lastInbound{};
    // The latest due time given to any reply byte so far. Pacing continues from it, and the
    // restart after a load is timed from it.
    Clock::time_point lastOutbound{};
    bool semicolonPending = false;
    bool versionPending = false;
    Clock::time_point versionDeadline{};
    std::vector<std::uint8_t> frame;
    // Counts frames from 1 over the simulator's whole life; a second download carries on from the
    // first one's number.
    int frameNumber = 0;
    int dropLeft = 0;

    // The speed is read through the slave descriptor, where the program's own settings show. Both
    // directions must be 9600, and a failed query counts as a wrong speed.
    bool lineAt9600() const
    {
        termios t{};
        if (tcgetattr(slave, &t) != 0)
            return false;
        return cfgetispeed(&t) == B9600 && cfgetospeed(&t) == B9600;
    }

    char letter(char c) const { return opt.lowerCase ? char(std::tolower(static_cast<unsigned char>(c))) : c; }

    // Puts a reply on the line from moment at, split and paced as configured.
    void reply(const std::string& text, Clock::time_point at, int extraDelayMs = 0)
    {
        at += std::chrono::milliseconds(opt.replyLatencyMs + extraDelayMs);
        // Clamped to between 1 and the text's length. The bytes per piece round up: "V1.23;" (6
        // bytes) in 4 pieces gives per = (6 + 3) / 4 = 2, so bytes leave in pairs at 0, 1 and 2
        // gaps. An empty text queues nothing, so the division by per is not reached.
        const int pieces = std::max(1, std::min<int>(opt.replyPieces, int(text.size())));
        const size_t per = (text.size() + size_t(pieces) - 1) / size_t(pieces);
        for (size_t i = 0; i < text.size(); ++i) {
            Clock::time_point due = at + std::chrono::milliseconds(opt.pieceGapMs) * int(i / per);
            // A paced byte is due one byte time after the later of its own start and the byte
            // before it, so replies queue behind each other instead of overlapping.
            if (opt.paced)
                due = std::max(due, lastOutbound) + kByteTime;
            lastOutbound = std::max(lastOutbound, due);
            outbound.push_back({due, std::uint8_t(text[i])});
        }
        // The flush looks only at the front of the queue, so due times must ascend even when a
        // delayed reply was queued before a quicker one. A stable sort keeps bytes with equal
        // times in text order.
        std::stable_sort(outbound.begin(), outbound.end(),
                         [](const Timed& a, const Timed& b) { return a.due < b.due; });
    }

    void later(Clock::time_point due, std::function<void()> run) { actions.push_back({due, std::move(run)}); }

    // Reads version without the lock: once the worker runs, only the worker changes it, and this
    // is called on that thread.
    std::string versionReply() const
    {
        return std::string(opt.leadingSemicolon ? ";" : "") + letter('V') + version + ";";
    }

    void answerBareV(Clock::time_point at) { reply(opt.mainAnswerToV, at); }

    // Replies are timed from at, the byte's reception time, rather than from when the loop got
    // round to it.
    void handle(std::uint8_t b, Clock::time_point at)
    {
        State s;
        {
            std::lock_guard lock(mu);
            s = state;
        }
        // Nothing leads out of Silent, since every change of state starts from a byte handled
        // below.
        if (s == State::Silent)
            return;
        // During a download even ';' or 'V' is frame data, so the command parsing below must not
        // see it.
        if (s == State::Download) {
            handleFrameByte(b, at);
            return;
        }
        // The byte after "V" decides what the "V" meant. Any byte but ';' first releases the
        // answer to a bare "V" and is then handled in its own right, so "VD" yields both answers.
        if (versionPending) {
            versionPending = false;
            if (b == ';') {
                reply(versionReply(), at);
                return;
            }
            answerBareV(at);
        }
        // Semicolons are answered in pairs: ";;;;" gives two replies, and a third ';' alone starts
        // a new pair. Any other command byte breaks a half-finished pair.
        if (b == ';') {
            if (semicolonPending)
                reply(";", at);
            semicolonPending = !semicolonPending;
            return;
        }
        semicolonPending = false;
        const char c = char(std::toupper(b));
        if (c == 'V') {
            if (s == State::Bootloader) {
                reply(std::string(1, letter('V')), at);
            } else {
                versionPending = true;
                versionDeadline = at + kVersionQueryWindow;
            }
        } else if (c == 'D') {
            int n;
            {
                std::lock_guard lock(mu);
                n = ++counters.downloadRequests;
                if (n == 1)
                    firstD = at;
            }
            // An ignored request is counted but leaves the state alone, so with the option at 1
            // the first "D" gets nothing and the second, n = 2, is answered. Counting starts at 1,
            // so 0 matches none.
            if (n == opt.silentOnDownloadRequest)
                return;
            // Uses the state as it was before the switch to Download. That switch happens at once,
            // so bytes arriving during the delay already belong to the first frame.
            const int delay = s == State::Main ? opt.restartDelayMs : 0;
            {
                std::lock_guard lock(mu);
                state = State::Download;
            }
            frame.clear();
            reply(std::string(1, letter('D')), at, delay);
        }
    }

    void handleFrameByte(std::uint8_t b, Clock::time_point at)
    {
        // The first byte of a frame fixes its number and how many bytes it will lose.
        if (frame.empty()) {
            ++frameNumber;
            dropLeft = std::count(opt.dropBlocks.begin(), opt.dropBlocks.end(), frameNumber) ? opt.dropBytes : 0;
        }
        // Lost on the line, somewhere inside the block.
        if (dropLeft > 0 && frame.size() == 10) {
            --dropLeft;
            return;
        }
        // Dropped bytes do not count towards the frame: a block that lost one stops at 67 and is
        // completed by whatever byte is sent next.
        frame.push_back(b);
        if (int(frame.size()) < kFrame)
            return;
        std::vector<std::uint8_t> f;
        // Empties frame before any early return, so the next byte begins a new one.
        f.swap(frame);
        const int number = frameNumber;
        {
            std::lock_guard lock(mu);
            ++counters.framesReceived;
        }
        if (number == opt.silentOnBlock)
            return;
        std::uint8_t sum = 0;
        for (std::uint8_t x : f)
            sum = std::uint8_t(sum + x);
        // Data blocks run from 0x840 to 0x7D80, whose last byte is 0x7DBF. The 64 bytes at 0x800
        // are accepted only with type 2, so the block that ends the load also brings the start of
        // the image.
        const std::uint32_t address = f[64] | (std::uint32_t(f[65]) << 8);
        const bool dataBlock =
            sum == 0 && f[66] == 0 && address >= kLow + 64 && address + 64 <= kHigh && address % 64 == 0;
        const bool resetBlock = sum == 0 && f[66] == 2 && address == kLow;
        const int ackDelay = number == opt.lateAckBlock ? opt.lateAckMs : 0;
        if (!dataBlock && !resetBlock) {
            {
                std::lock_guard lock(mu);
                ++counters.refusals;
            }
            std::string refusal(1, opt.refusalByte);
            if (opt.extraByteAfterRefusal)
                refusal += opt.refusalByte;
            reply(refusal, at, ackDelay);
            return;
        }
        {
            // Both accepted kinds are stored. The address checks above keep the copy inside
            // memory; 0x840, for instance, lands at offset 64.
            std::lock_guard lock(mu);
            std::copy(f.begin(), f.begin() + 64, memory.begin() + (address - kLow));
        }
        if (dataBlock) {
            {
                std::lock_guard lock(mu);
                ++counters.blocksAccepted;
            }
            reply(std::string(1, letter('A')), at, ackDelay);
            return;
        }
        reply(std::string(1, letter('B')), at, ackDelay);
        const Clock::time_point ackDone = lastOutbound;
        bool restart;
        {
            std::lock_guard lock(mu);
            ++counters.resets;
            resetAck = ackDone;
            // Big-endian words summed modulo 65536. Memory still wholly 0xFF has 15072 words of
            // 0xFFFF, which sum to 50464, so it does not restart.
            std::uint16_t words = 0;
            for (size_t i = 0; i + 1 < memory.size(); i += 2)
                words = std::uint16_t(words + memory[i] * 256 + memory[i + 1]);
            restart = words == 0 && !opt.stayInBootloader;
            state = State::Bootloader;
        }
        if (restart)
            later(ackDone + kRestartAfterLoad, [this] {
                std::lock_guard lock(mu);
                if (!opt.versionAfterLoad.empty()) {
                    version = opt.versionAfterLoad;
                } else {
                    // The default 0x804 gives offset 4. versionAddress must leave four bytes
                    // inside the image, so it may be 0x800 to 0x7DBC.
                    const size_t at = opt.versionAddress - kLow;
                    version.assign(memory.begin() + long(at), memory.begin() + long(at) + 4);
                    for (char& c : version)
                        if (!std::isprint(static_cast<unsigned char>(c)))
                            c = '?';
                }
                state = State::Main;
            });
    }

    // Sends all due bytes in one write and repeats for the rest after a partial write or an
    // interruption. The bytes have left the queue by then, so any other error discards them.
    void flushDueOutput(Clock::time_point now)
    {
        std::string chunk;
        while (!outbound.empty() && outbound.front().due <= now) {
            chunk.push_back(char(outbound.front().byte));
            outbound.pop_front();
        }
        size_t done = 0;
        while (done < chunk.size()) {
            const ssize_t n = ::write(master, chunk.data() + done, chunk.size() - done);
            if (n > 0)
                done += size_t(n);
            else if (n < 0 && errno != EINTR && errno != EAGAIN)
                break;
        }
    }

    void run()
    {
        while (running.load()) {
            Clock::time_point now = Clock::now();
            flushDueOutput(now);
            while (!inbound.empty() && inbound.front().due <= now) {
                const Timed t = inbound.front();
                inbound.pop_front();
                handle(t.byte, t.due);
            }
            // Checked after the inbound bytes, so a ';' already due is matched with its "V" before
            // the window is closed.
            if (versionPending && versionDeadline <= now) {
                versionPending = false;
                answerBareV(versionDeadline);
            }
            for (size_t i = 0; i < actions.size();) {
                if (actions[i].due <= now) {
                    // Moved out and erased before it runs, so an action may itself add to actions.
                    // The index stays put because the next entry has slid into this place.
                    auto run = std::move(actions[i].run);
                    actions.erase(actions.begin() + long(i));
                    run();
                } else {
                    ++i;
                }
            }
            // A second flush lets replies made in this pass leave without waiting for the next
            // one.
            flushDueOutput(Clock::now());

            // Sleeps until the earliest pending event, but at most 50 ms.
            Clock::time_point next = Clock::now() + 50ms;
            if (!outbound.empty())
                next = std::min(next, outbound.front().due);
            if (!inbound.empty())
                next = std::min(next, inbound.front().due);
            if (versionPending)
                next = std::min(next, versionDeadline);
            for (const Action& a : actions)
                next = std::min(next, a.due);
            const auto wait = std::max(Clock::duration::zero(), next - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            timespec ts{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
            pollfd fds[2] = {{master, POLLIN, 0}, {wakeRead, POLLIN, 0}};
            if (ppoll(fds, 2, &ts, nullptr) <= 0)
                continue;
            // The wake byte needs no draining: stop() clears running before writing it, so the
            // loop ends at its condition.
            if (fds[1].revents & POLLIN)
                continue;
            if (fds[0].revents & POLLIN) {
                std::uint8_t buf[512];
                const ssize_t n = ::read(master, buf, sizeof buf);
                const Clock::time_point readAt = Clock::now();
                const bool heard = lineAt9600();
                for (ssize_t i = 0; i < n; ++i) {
                    if (!heard) {
                        std::lock_guard lock(mu);
                        ++counters.ignoredBytes;
                        continue;
                    }
                    Clock::time_point due = readAt;
                    // A pty delivers a burst at once; spacing the bytes makes a 68-byte block take
                    // about 71 ms, as it would on the wire.
                    if (opt.paced) {
                        due = std::max(readAt, lastInbound) + kByteTime;
                        lastInbound = due;
                    }
                    inbound.push_back({due, buf[i]});
                }
            }
        }
    }
};

Simulator::Simulator(Options options) : m(std::make_unique<Impl>())
{
    m->opt = std::move(options);
    m->state = m->opt.start;
    m->version = m->opt.version;
}

Simulator::~Simulator() { stop(); }

// Returns true if already running. On failure, descriptors opened so far stay in Impl, where
// stop() or the destructor closes them.
bool Simulator::start()
{
    if (m->running.load())
        return true;
    m->master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m->master < 0 || grantpt(m->master) != 0 || unlockpt(m->master) != 0)
        return false;
    char name[128] = {};
    if (ptsname_r(m->master, name, sizeof name) != 0)
        return false;
    m->slaveName = name;
    // Held for the whole run: the master never sees a hang-up when the program
    // closes its port, and this is how the module reads the line speed.
    m->slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m->slave < 0)
        return false;
    termios t{};
    tcgetattr(m->slave, &t);
    // Raw mode keeps the terminal layer from echoing or translating bytes. With 38400 as the
    // initial speed, input is ignored until the program itself selects 9600.
    cfmakeraw(&t);
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
    tcsetattr(m->slave, TCSANOW, &t);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    m->wakeRead = pipeFds[0];
    m->wakeWrite = pipeFds[1];
    // Set before the thread starts, or run() could find it false and return at once.
    m->running = true;
    m->thread = std::thread([this] { m->run(); });
    return true;
}

// The exchange lets just one caller wake and join the worker. Descriptors are closed after the
// join because the worker uses them, and also when it never ran, which cleans up after a failed
// start().
void Simulator::stop()
{
    if (m->running.exchange(false)) {
        const char x = 0;
        [[maybe_unused]] ssize_t n = ::write(m->wakeWrite, &x, 1);
        m->thread.join();
    }
    for (int* fd : {&m->master, &m->slave, &m->wakeRead, &m->wakeWrite})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

// Empty until start() has opened a pty; stop() leaves the old path in place.
std::string Simulator::slavePath() const { return m->slaveName; }

State Simulator::state() const
{
    std::lock_guard lock(m->mu);
    return m->state;
}

std::vector<std::uint8_t> Simulator::image() const
{
    std::lock_guard lock(m->mu);
    return m->memory;
}

Counters Simulator::counters() const
{
    std::lock_guard lock(m->mu);
    return m->counters;
}

std::string Simulator::reportedVersion() const
{
    std::lock_guard lock(m->mu);
    return m->version;
}

std::chrono::steady_clock::time_point Simulator::firstDownloadRequestAt() const
{
    std::lock_guard lock(m->mu);
    return m->firstD;
}

std::chrono::steady_clock::time_point Simulator::resetAcknowledgedAt() const
{
    std::lock_guard lock(m->mu);
    return m->resetAck;
}

}  // namespace qm27dtsim
