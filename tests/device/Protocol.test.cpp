// Sensing and the block protocol against a scripted module in virtual time:
// the exact tick limits and the long worst cases.
#include "device/MCULoader.h"
#include "device/ProgressWin.h"
#include "device/RadioState.h"
#include "tests/support/DeviceFixtures.h"
#include "tests/support/StatusRecorder.h"

#include <gtest/gtest.h>

#include <QTextEdit>

using namespace testsupport;

namespace {

// Runs radio sensing and the firmware block protocol against a scripted link. The link passes what
// the loader writes to its peer function, which schedules replies some milliseconds ahead on a
// virtual clock, so long timeouts can be measured exactly. Results are read from static members of
// Globals, RadioState and MCULoader, from the recorded status lines and message boxes, and from
// the progress log. Those statics outlast a test, so a test sets the ones it depends on. The clock
// is declared first because the members after it are built from it.
struct Virtual : ::testing::Test {
    platform::VirtualClock clock;
    platform::ScopedClock useClock{clock};
    ScriptedLink link{clock};
    Ports ports{&link};
    StatusRecorder status;
    platform::RecordingEffects fx;
    platform::ScopedEffects useFx{fx};
    // Taken when the fixture is built; a test that times one call sets it again just before that
    // call.
    double startUs = clock.microseconds();
    double elapsedMs() { return (clock.microseconds() - startUs) / 1000.0; }
    void SetUp() override
    {
        Globals::m_TraceMode = false;
        Globals::m_Verbose = true;
    }
    void TearDown() override
    {
        Globals::m_TraceMode = false;
        Globals::m_Verbose = false;
        if (auto* w = ProgressWin::existing())
            w->Close();
    }
};

// A module whose answers to ";;", "V" and "V;" come after the given delays (ms; <0: none).
void module(ScriptedLink& link, QByteArray baud, double baudMs, QByteArray state, double stateMs,
            QByteArray version = "V1.23;", double versionMs = 10)
{
    // The lambda stays in the link after this function returns, so the replies are captured by
    // value; the link itself must outlive it. A write with a negative delay goes unanswered.
    link.peer = [&link, baud, baudMs, state, stateMs, version, versionMs](const QByteArray& w) {
        if (w == ";;" && baudMs >= 0)
            link.answer(baud, baudMs);
        else if (w == "V" && stateMs >= 0)
            link.answer(state, stateMs);
        else if (w == "V;" && versionMs >= 0)
            link.answer(version, versionMs);
    };
}

}  // namespace

using Sensing = Virtual;

TEST_F(Sensing, WaitLimitsInTicks)
{
    // 30 ticks is 500 ms; 15 ticks 250 ms. A reply read in the last pass counts.
    const struct {
        double baudMs, stateMs;
        bool refresh;
        const char* status;
        double speed;
    } cases[] = {
        {495, 5, true, "Main", 9600},
        {530, 5, false, "Unknown", 0},
        {5, 245, true, "Main", 9600},
        {5, 290, false, "Unknown", 9600},
    };
    // 495 ms is inside the 500 ms limit and 530 ms is past it, so no speed is found. A state reply
    // at 290 ms misses its 250 ms limit, but the speed already sensed stays at 9600.
    for (const auto& c : cases) {
        module(link, ";", c.baudMs, "?", c.stateMs);
        EXPECT_EQ(RadioState::Refresh(0), c.refresh) << c.baudMs << "/" << c.stateMs;
        EXPECT_EQ(Globals::m_FirmwareStatus, c.status) << c.baudMs << "/" << c.stateMs;
        EXPECT_EQ(Globals::m_dwBaudRate, c.speed);
    }
    EXPECT_EQ(link.Baud(), 8) << "the probe leaves the line at 9600";
}

TEST_F(Sensing, StatesAndVersionReplies)
{
    const struct {
        QByteArray baud, state, version;
        bool refresh;
        const char* status;
        // The version without its point: "V1.23;" gives 123. The separator may be another
        // character, as "V1x05;" gives 105. A reply of the wrong shape gives 9999 and "N/A", yet
        // Refresh still succeeds. 0 and "--" mean that no version was obtained.
        double number;
        const char* text;
    } cases[] = {
        {";", "V", "", false, "Bootloader", 0, "--"},      {";", "v", "", false, "Bootloader", 0, "--"},
        {";", "VV", "V1.23;", true, "Main", 123, "01.23"}, {";;", "?", ";V1.23;", true, "Main", 123, "01.23"},
        {";", "?", "V 1.23;", true, "Main", 9999, "N/A"},  {";", "?", "V1x05;", true, "Main", 105, "01.05"},
        {";", "?", "V12.345;", true, "Main", 9999, "N/A"}, {"x", "?", "V1.23;", false, "Unknown", 0, "--"},
    };
    // A lone "V" or "v" in answer to "V" marks the bootloader, while "VV" and "?" count as main
    // firmware.
    for (const auto& c : cases) {
        module(link, c.baud, 5, c.state, 5, c.version);
        EXPECT_EQ(RadioState::Refresh(0), c.refresh) << c.state.constData() << c.version.constData();
        EXPECT_EQ(Globals::m_FirmwareStatus, c.status) << c.version.constData();
        EXPECT_EQ(Globals::m_dwMcuVersion, c.number) << c.version.constData();
        EXPECT_EQ(Globals::m_strMcuVersion, c.text) << c.version.constData();
    }
}

TEST_F(Sensing, FirstPieceWithoutSemicolonFailsEvenIfOneFollows)
{
    link.peer = [this](const QByteArray& w) {
        if (w == ";;") {
            link.answer("ok", 5);
            // Arrives well within the 500 ms limit, but the first piece has already decided the
            // result.
            link.answer(";", 40);
        }
    };
    EXPECT_FALSE(RadioState::Refresh(0));
    EXPECT_EQ(Globals::m_dwBaudRate, 0);
}

TEST_F(Sensing, SilentVersionQueryStillSucceedsAfterMoreThan60Ticks)
{
    module(link, ";", 5, "?", 5, "", -1);
    startUs = clock.microseconds();
    EXPECT_TRUE(RadioState::Refresh(0));
    EXPECT_EQ(Globals::m_strMcuVersion, "N/A");
    // Speed and state are answered after 5 ms, so nearly all of this time is the wait for the
    // version; 60 ticks are 1000 ms.
    EXPECT_GT(elapsedMs(), 1000);
}

TEST_F(Sensing, AttemptsAndDurations)
{
    // A retry count of n gives n + 1 attempts. The lower bounds fit 500 ms for an attempt and 500
    // ms between two: 3 * 500 + 2 * 500 = 2500, and 11 * 500 + 10 * 500 = 10500.
    const struct {
        int retries;
        int attempts;
        double minMs, maxMs;
    } cases[] = {{0, 1, 500, 600}, {2, 3, 2500, 2900}, {10, 11, 10500, 11600}};
    for (const auto& c : cases) {
        int probes = 0;
        // Counts the probes and answers nothing, so each attempt runs into its time limit.
        link.peer = [&probes](const QByteArray& w) { probes += w == ";;"; };
        startUs = clock.microseconds();
        EXPECT_FALSE(RadioState::Refresh(c.retries));
        EXPECT_EQ(probes, c.attempts);
        EXPECT_GT(elapsedMs(), c.minMs) << c.retries;
        EXPECT_LT(elapsedMs(), c.maxMs) << c.retries;
    }
    // A bootloader makes every attempt fail.
    int probes = 0;
    link.peer = [this, &probes](const QByteArray& w) {
        probes += w == ";;";
        link.answer(w == ";;" ? ";" : w == "V" ? "V" : "", 5);
    };
    EXPECT_FALSE(RadioState::Refresh(2));
    EXPECT_EQ(probes, 3);
    EXPECT_EQ(Globals::m_FirmwareStatus, "Bootloader");
}

TEST_F(Sensing, CountsBelowOneProbeOnceAndCommandsNeedMainFirmware)
{
    int probes = 0;
    link.peer = [&probes](const QByteArray& w) { probes += w == ";;"; };
    EXPECT_EQ(RadioState::SenseBaudRate(0), 0);
    EXPECT_EQ(RadioState::SenseBaudRate(-3), 0);
    // One probe from each call: 0 and -3 are both treated as a single attempt.
    EXPECT_EQ(probes, 2);

    RadioState::strResult = "kept";
    for (const char* state : {"Bootloader", "Unknown"}) {
        Globals::m_FirmwareStatus = state;
        // Emptied so that the check below covers this call alone. A refused command must send
        // nothing and leave the earlier result in place.
        link.writes.clear();
        EXPECT_FALSE(RadioState::SendReadCommand(6, "V;"));
        EXPECT_TRUE(link.writes.isEmpty());
        EXPECT_EQ(RadioState::strResult, "kept");
    }
}

TEST_F(Sensing, CommandEchoIsTheCommandTextBeforeItsSemicolon)
{
    const struct {
        QString cmd;
        QByteArray reply;
        QString value;
    } cases[] = {
        {"V;", "V1.23;", "1.23"}, {"AB;C", "ABxyz;rest", "xyz"},
        {"AB", " ABxyz ", "xyz"},  // no ';' in the command: its whole length
        {"AB", "A", ""},           // shorter than the echo
        {"V;", "  V  ;", ""},
    };
    // The reply is trimmed, cut at its semicolon, and loses as many characters as the echo has.
    // For "AB;C" the echo is "AB", so "ABxyz;rest" becomes "xyz". An empty value still counts as
    // success.
    for (const auto& c : cases) {
        // SendReadCommand refuses to send in any other state.
        Globals::m_FirmwareStatus = "Main";
        link.peer = [this, c](const QByteArray& w) {
            if (w == c.cmd.toLatin1())
                link.answer(c.reply, 5);
        };
        EXPECT_TRUE(RadioState::SendReadCommand(6, c.cmd)) << qPrintable(c.cmd);
        EXPECT_EQ(RadioState::strResult, c.value) << qPrintable(c.cmd) << " " << c.reply.constData();
    }
    EXPECT_TRUE(RadioState::setStatus("BootLoader"));
    EXPECT_TRUE(RadioState::setStatus("main"));
    // A speed other than 0 makes the reset by "Unknown" visible.
    Globals::m_dwBaudRate = 9600;
    EXPECT_FALSE(RadioState::setStatus("Unknown"));
    EXPECT_EQ(Globals::m_dwBaudRate, 0);
    EXPECT_EQ(Globals::m_strDspVersion, "--");
}

TEST_F(Sensing, NoLinkEndsWithTheNoAnswerResults)
{
    device::setMainWindowPorts(nullptr, nullptr, nullptr);
    EXPECT_FALSE(RadioState::Refresh(0));
    EXPECT_EQ(Globals::m_FirmwareStatus, "Unknown");
    EXPECT_EQ(Globals::m_strMcuVersion, "--");
}

using Blocks = Virtual;

TEST_F(Blocks, WorkedBytesAndTheBlockSequence)
{
    // The buffer spans the two limits: 0x7DC0 - 0x800 = 30144 bytes, with index 0 standing for
    // address 0x800.
    MCULoader::m_firmwareBuffer.assign(30144, 0xFF);
    MCULoader::m_dwAddressLimitLow = 0x800;
    MCULoader::m_dwAddressLimitHigh = 0x7DC0;
    // Loading starts one 64-byte block above the low limit, which leaves (0x7DC0 - 0x840) / 64 =
    // 470 blocks. The high limit is exclusive, so the last block starts at 0x7D80.
    MCULoader::m_dwLoadAddress = 0x840;
    std::vector<std::uint32_t> addresses;
    int bytes = 0;
    while (MCULoader::ComposeBlock()) {
        const auto& b = MCULoader::m_blockBuffer;
        // After 64 data bytes come three address bytes, lowest first, and then the checksum.
        addresses.push_back(b[64] | b[65] << 8 | b[66] << 16);
        std::uint8_t sum = 0;
        for (auto x : b)
            sum = std::uint8_t(sum + x);
        // The checksum brings the sum of all 68 bytes to 0 modulo 256. In the first block the data
        // adds up to 0xC0 and the address to 0x48, together 0x08 after overflow, hence 0xF8.
        EXPECT_EQ(sum, 0);
        bytes += 68;
        if (addresses.size() == 1) {
            EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 64, b.end()),
                      (std::vector<std::uint8_t>{0x40, 0x08, 0x00, 0xF8}));
        }
        if (addresses.back() == 0x7D80) {
            EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 64, b.end()),
                      (std::vector<std::uint8_t>{0x80, 0x7D, 0x00, 0x43}));
        }
    }
    EXPECT_EQ(addresses.size(), 470u);
    EXPECT_EQ(addresses.front(), 0x840u);
    EXPECT_EQ(addresses.back(), 0x7D80u);
    // These bytes belong to the block at 0x800, which the loop above left out; the reset block
    // carries them.
    MCULoader::m_firmwareBuffer[0] = 0x3A;
    MCULoader::m_firmwareBuffer[1] = 0xDF;
    MCULoader::ComposePostLoadReset();
    bytes += 68;
    const auto& r = MCULoader::m_blockBuffer;
    // The data adds up to 0xDB and the bytes 0x00, 0x08 and 0x02 make it 0xE5, so the checksum is
    // 0x1B.
    EXPECT_EQ(std::vector<std::uint8_t>(r.begin() + 64, r.end()), (std::vector<std::uint8_t>{0x00, 0x08, 0x02, 0x1B}));
    // 470 blocks and the reset block, 471 * 68 bytes.
    EXPECT_EQ(bytes, 32028);
}

TEST_F(Blocks, DownloadRequestAnswers)
{
    // The log counts below need trace mode, since without it these lines are not written.
    Globals::m_TraceMode = true;
    const struct {
        const char* name;
        std::function<void(int request)> peer;
        bool result;
        const char* box;
        int requests;
    } cases[] = {
        {"lower-case d", [this](int) { link.answer("d", 30); }, true, nullptr, 1},
        {"silent, then D",
         [this](int n) {
             if (n == 2)
                 link.answer("D", 3000);
         },
         true, nullptr, 2},
        {"X early in the second wait",
         [this](int n) {
             // Silence follows this X until the wait ends, and the box then reports a missing
             // answer, not a wrong one.
             if (n == 2)
                 link.answer("X", 100);
         },
         false, "QM27DT did not respond to firmware load request", 2},
        {"X as the last byte read",
         [this](int n) {
             // Sends an X every 3 ms across the end of the second wait, so that one is the last
             // byte read without the test knowing the exact moment.
             for (int ms = 19000; n == 2 && ms < 20200; ms += 3)
                 link.answer("X", ms);
         },
         false, "QM27DT responded incorrectly to firmware load request", 2},
    };
    for (const auto& c : cases) {
        int requests = 0;
        link.peer = [&](const QByteArray& w) {
            if (w == "D")
                c.peer(++requests);
        };
        fx.messages.clear();
        ProgressWin::instance().ActivityLog->clear();
        EXPECT_EQ(MCULoader::EnterDownloadMode(), c.result) << c.name;
        EXPECT_EQ(requests, c.requests) << c.name;
        EXPECT_EQ(fx.messages, c.box ? QStringList{c.box} : QStringList{}) << c.name;
        const QString log = ProgressWin::instance().ActivityLog->toPlainText();
        EXPECT_EQ(log.count("Send \"D\"\n"), c.requests) << c.name;
        // A wait that ends in silence logs a response line too, so the count equals the number of
        // requests.
        EXPECT_EQ(log.count("Response \""), c.requests) << c.name;
    }
}

TEST_F(Blocks, ResendsResynchronisationAndCounters)
{
    Globals::m_TraceMode = true;
    // The totals are static and add up over calls, so they start from 0 here.
    MCULoader::m_dwTotalBlockRetries = 0;
    MCULoader::m_dwHighestBlockRetries = 0;
    std::array<std::uint8_t, 68> block{};

    // Acknowledged at the third send; the module lost 3 bytes of each failed
    // send and answers the third fill byte.
    int sends = 0, fills = 0;
    // A write of 68 bytes is a block and a single 0xAA is a fill byte. The lower-case "a" is
    // accepted where "A" is expected.
    link.peer = [&](const QByteArray& w) {
        if (w.size() == 68 && ++sends == 3)
            link.answer("a", 10);
        if (w == "\xAA" && ++fills % 3 == 0)
            link.answer("N", 2);
    };
    EXPECT_TRUE(MCULoader::WriteBlockToRadio(block, 68, 7, "A"));
    EXPECT_EQ(MCULoader::m_dwCurrentBlockRetries, 2u);
    EXPECT_EQ(MCULoader::m_dwTotalBlockRetries, 2u);
    EXPECT_TRUE(status.lines.contains("Regained synchronization with N after 3 bytes"));
    EXPECT_EQ(status.lines.last(), "Resynchronized at block 7, response N, sent 3, 3 attempts");

    // Never acknowledged ("B" where "A" is due counts as none): five sends,
    // five resynchronisations of 68 fill bytes each.
    sends = fills = 0;
    link.peer = [&](const QByteArray& w) {
        sends += w.size() == 68;
        fills += w == "\xAA";
        if (w.size() == 68)
            link.answer("B", 10);
    };
    startUs = clock.microseconds();
    EXPECT_FALSE(MCULoader::WriteBlockToRadio(block, 68, 8, "A"));
    EXPECT_EQ(sends, 5);
    EXPECT_EQ(fills, 5 * 68);
    // The 2 retries of the first block plus 5 of this one; the highest count is the larger of the
    // two.
    EXPECT_EQ(MCULoader::m_dwTotalBlockRetries, 7u);
    EXPECT_EQ(MCULoader::m_dwHighestBlockRetries, 5u);
    EXPECT_EQ(status.lines.count("Did not resynchronize... Resending Block"), 5);
    // 5 ticks are about 83.3 ms, so 340 fill bytes take more than 28 seconds of virtual time.
    EXPECT_GT(elapsedMs(), 5 * 68 * 83.0) << "each fill byte waits more than 5 ticks";
}

TEST_F(Blocks, AByteAfterARefusalDoesNotFailTheResend)
{
    // The module refuses the first send with two bytes; the second must not be
    // taken for the answer to the resend.
    int sends = 0;
    link.peer = [&](const QByteArray& w) {
        if (w.size() == 68 && ++sends == 1) {
            link.answer("N", 10);
            // Comes 190 ms after the first N, when the refusal has already been read.
            link.answer("N", 200);
        } else if (w.size() == 68) {
            link.answer("A", 10);
        }
    };
    std::array<std::uint8_t, 68> block{};
    EXPECT_TRUE(MCULoader::WriteBlockToRadio(block, 68, 0, "A"));
    EXPECT_EQ(sends, 2);
}

TEST_F(Blocks, NoTraceLinesWithoutTraceMode)
{
    // Answers both the request and the block at once, so the calls succeed without a resend.
    link.peer = [this](const QByteArray& w) { link.answer(w == "D" ? "D" : "A", 10); };
    std::array<std::uint8_t, 68> block{};
    ProgressWin::instance().ActivityLog->clear();
    EXPECT_TRUE(MCULoader::EnterDownloadMode());
    EXPECT_TRUE(MCULoader::WriteBlockToRadio(block, 68, 0, "A"));
    EXPECT_TRUE(ProgressWin::instance().ActivityLog->toPlainText().isEmpty());
}
