// The load sequence: its outcome table against a scripted module in virtual
// time, then whole loads into the simulated module on a pseudo-terminal.
#include "device/MCULoader.h"
#include "device/ProgressWin.h"
#include "device/RadioState.h"
#include "device/Wire.h"
#include "platform/SerialLink.h"
#include "tests/support/DeviceFixtures.h"
#include "tests/support/StatusRecorder.h"
#include "tests/support/TestHome.h"
#include "tests/support/Wait.h"
#include "tools/qm27dt-sim/Qm27dtSim.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

using namespace testsupport;
using MCULoader::LoadResult;

namespace {

const QByteArray kZeroWordFile = ":020800000000F6\r\n:00000001FF\r\n";

struct ScriptedLoad : ::testing::Test {
    platform::VirtualClock clock;
    platform::ScopedClock useClock{clock};
    ScriptedLink link{clock};
    Ports ports{&link, "01.23"};
    StatusRecorder status;
    platform::RecordingEffects fx;
    platform::ScopedEffects useFx{fx};
    int dataBlocks = 0;
    QString afterReset = "main";  // "main", "bootloader", "no version", "other version"
    int failBlock = -1;           // data block (0-based) never acknowledged
    int refuseOnce = -1;          // data block (0-based) refused at its first send only
    bool refusedOnce = false;
    bool ackReset = true;
    bool refuseResetOnce = false;  // the reset block is refused at its first send only

    void SetUp() override
    {
        Globals::m_Verbose = true;
        Globals::m_TraceMode = false;
        MCULoader::m_dwTotalBlockRetries = 0;
        MCULoader::m_dwHighestBlockRetries = 0;
        dataBlocks = 0;
        afterReset = "main";
        failBlock = -1;
        refuseOnce = -1;
        refusedOnce = false;
        ackReset = true;
        refuseResetOnce = false;
        firmwareFolderWith("xmcu123.hex", kZeroWordFile);
        bool reset = false;
        link.peer = [this, reset](const QByteArray& w) mutable {
            if (w == "D")
                link.answer("D", 10);
            else if (w.size() == 68 && w[66] == 2) {
                if (refuseResetOnce) {
                    refuseResetOnce = false;
                    link.answer("N", 10);
                    return;
                }
                reset = true;
                if (ackReset)
                    link.answer("B", 10);
            } else if (w.size() == 68) {
                if (dataBlocks == failBlock)
                    return;
                if (dataBlocks == refuseOnce && !refusedOnce) {
                    refusedOnce = true;
                    link.answer("N", 10);
                    return;
                }
                ++dataBlocks;
                link.answer("A", 10);
            } else if (w == QByteArray(1, char(0xAA))) {
                link.answer("N", 2);  // a frame completed by fill bytes fails its checks
            } else if (w == ";;" && reset)
                link.answer(";", 5);
            else if (w == "V" && reset)
                link.answer(afterReset == "bootloader" ? "V" : "?", 5);
            else if (w == "V;" && reset && afterReset == "main") {
                link.answer("V1.23;", 5);
            } else if (w == "V;" && reset && afterReset == "other version") {
                link.answer("V1.24;", 5);
            }
        };
    }
    void TearDown() override
    {
        Globals::m_Verbose = false;
        if (auto* w = ProgressWin::existing())
            w->Close();
    }
};

}  // namespace

TEST_F(ScriptedLoad, SuccessWritesEveryLineInOrder)
{
    EXPECT_TRUE(MCULoader::Load());
    EXPECT_EQ(MCULoader::lastLoadResult(), LoadResult::Loaded);
    EXPECT_EQ(dataBlocks, 470);
    EXPECT_EQ(link.writes.last(), "V;") << "the version query follows the load";
    const QString log = ProgressWin::instance().ActivityLog->toPlainText();
    EXPECT_EQ(log,
              "Verifying file \"xmcu123.hex\"\n\"xmcu123.hex\" verification succeeded\n"
              "Preparing QM27DT for firmware download\nSending firmware file \"xmcu123.hex\" to QM27DT\n"
              "Waiting 6 seconds for reset to complete\nVerifying firmware load\n"
              "Loaded firmware version 01.23\nQM27DT responded with version 01.23\nFirmware load is complete\n");
    EXPECT_EQ(status.lines,
              (QStringList{" firmware file \"xmcu123.hex\" verified", "Preparing QM27DT for MCU firmware download",
                           "Sending firmware file \"xmcu123.hex\" to QM27DT", "Verifying firmware load",
                           "Loaded firmware version 01.23\nQM27DT responded with version 01.23",
                           "Firmware load is complete"}));
    EXPECT_EQ(ProgressWin::instance().ProgressBar1->maximum(), 32192);
    EXPECT_EQ(ProgressWin::instance().ProgressBar1->value(), 32192);
    EXPECT_EQ(ports.installedHistory, (QStringList{"Loading", "01.23"}));
    EXPECT_TRUE(MCULoader::m_firmwareBuffer.empty());
    EXPECT_TRUE(fx.events.isEmpty());
}

// ---- Everything a load writes, in one order ----------------

namespace {

// One ordered record of what the user is shown: progress-log appends
// ("log:" + text as appended), status lines that reach the activity log
// ("status:"), message boxes ("msgbox:"), beeps and the installed-version
// label ("label:").
class Timeline : public StatusView, public platform::Effects {
public:
    explicit Timeline(QString available = "01.23") : m_available(std::move(available))
    {
        Globals::setStatusView(this);
        device::setMainWindowPorts(
            device::link(), [this](const QString& t) { events << "label:" + t; }, [this] { return m_available; });
    }
    ~Timeline() override
    {
        QObject::disconnect(m_watch);
        QObject::disconnect(m_barWatch);
        Globals::setStatusView(nullptr);
        device::setMainWindowPorts(device::link(), nullptr, nullptr);
    }
    void UpdateTimeStamp() override { Globals::updateTimeStamp(); }
    void SetStatus() override { events << "status:" + Globals::m_StatusMsg; }
    void msgBox(const QString& text) override { events << "msgbox:" + text; }
    void beep() override { events << QStringLiteral("beep"); }
    bool openWithDesktop(const QUrl&) override { return false; }

    // Follows the log of a fresh progress window.
    void watch(ProgressWin& w)
    {
        QObject::disconnect(m_watch);
        m_seen = w.ActivityLog->toPlainText();
        QTextEdit* log = w.ActivityLog;
        m_watch = QObject::connect(log, &QTextEdit::textChanged, log, [this, log] {
            const QString now = log->toPlainText();
            if (now.startsWith(m_seen) && now.size() > m_seen.size())
                events << "log:" + now.mid(m_seen.size());
            else if (!now.startsWith(m_seen))
                events << "log replaced:" + now;
            m_seen = now;
        });
    }
    // Progress bar (maximum, value) each time the value changes.
    void watchBar(ProgressWin& w)
    {
        QProgressBar* bar = w.ProgressBar1;
        m_barWatch = QObject::connect(bar, &QProgressBar::valueChanged, bar, [this, bar](int v) {
            barSteps.push_back({bar->maximum(), v});
        });
    }

    QStringList events;
    std::vector<std::pair<int, int>> barSteps;

private:
    QString m_available;
    QString m_seen;
    QMetaObject::Connection m_watch;
    QMetaObject::Connection m_barWatch;
};

// Expected entries; verbose-only status lines are marked so that a run
// without verbose logging can drop them.
QString logLine(const QString& t) { return "log:" + t + "\n"; }
QString shown(const QString& t) { return "status:" + t; }
QString verbose(const QString& t) { return "verbose:" + t; }
QString label(const QString& t) { return "label:" + t; }
QString box(const QString& t) { return "msgbox:" + t; }

QStringList expectedFor(const QStringList& lines, bool verboseOn)
{
    QStringList out;
    for (const QString& l : lines) {
        if (l.startsWith("verbose:")) {
            if (verboseOn)
                out << "status:" + l.mid(8);
        } else {
            out << l;
        }
    }
    return out;
}

// A file whose image is zero everywhere: zero word and zero word sum.
QByteArray zeroImageFile()
{
    QByteArray f;
    for (int a = 0x800; a < 0x7DC0; a += 32) {
        const int sum = (0x20 + (a >> 8) + (a & 0xFF)) & 0xFF;
        f += ":20" + QByteArray::number(a, 16).rightJustified(4, '0').toUpper() + "00" + QByteArray(64, '0') +
             QByteArray::number((0x100 - sum) & 0xFF, 16).rightJustified(2, '0').toUpper() + "\n";
    }
    return f + ":00000001FF\n";
}

const QString kName = "xmcu123.hex";

QStringList startLines()
{
    return {logLine("Verifying file \"" + kName + "\""), logLine("\"" + kName + "\" verification succeeded"),
            verbose(" firmware file \"" + kName + "\" verified"), logLine("Preparing QM27DT for firmware download")};
}

QStringList downloadLines()
{
    const QString sending = "Sending firmware file \"" + kName + "\" to QM27DT";
    return {verbose("Preparing QM27DT for MCU firmware download"), label("Loading"), shown(sending), logLine(sending)};
}

QStringList retryLines(int total, int highest)
{
    return {verbose("Total number of block retries was " + QString::number(total)),
            verbose("Greatest number of retries for any block was " + QString::number(highest))};
}

}  // namespace

TEST_F(ScriptedLoad, EveryEndWritesItsLinesInOrder)
{
    const QString confirmed = "Loaded firmware version 01.23\nQM27DT responded with version 01.23";
    const QStringList reset = {logLine("Waiting 6 seconds for reset to complete")};
    const QStringList verifying = {logLine("Verifying firmware load"), verbose("Verifying firmware load")};
    const struct {
        const char* name;
        std::function<void(ScriptedLoad&)> arrange;
        QString available;
        LoadResult result;
        bool load;
        QStringList lines;
    } cases[] = {
        {"file fails validation", [](ScriptedLoad&) { firmwareFolderWith(kName, ":0000"); }, "01.23",
         LoadResult::ValidationFailed, false,
         QStringList{logLine("Verifying file \"" + kName + "\""), shown("Missing intel hex end-of-file record"),
                     logLine("\"" + kName + "\" verification failed"),
                     shown("Verification of firmware file \"" + kName + "\" failed"), label("--")}},
        {"zero word with a zero sum", [](ScriptedLoad&) { firmwareFolderWith(kName, zeroImageFile()); }, "01.23",
         LoadResult::ReconciliationWordZero, true,
         startLines() + QStringList{shown("The computed checksum reconciliation word is zero"), label("--")}},
        {"file sum not zero", [](ScriptedLoad&) { firmwareFolderWith(kName, ":00000001FF\n"); }, "01.23",
         LoadResult::FileChecksumNotZero, true,
         startLines() + QStringList{shown("Input hex file is corrupt, check sum is not zero"), label("--")}},
        {"no download mode", [](ScriptedLoad& t) { t.link.peer = nullptr; }, "01.23", LoadResult::NoDownloadMode, true,
         startLines() + QStringList{verbose("Preparing QM27DT for MCU firmware download"),
                                    box("QM27DT did not respond to firmware load request"), label("--")}},
        {"first data block refused", [](ScriptedLoad& t) { t.failBlock = 0; }, "01.23", LoadResult::BlockFailed, true,
         startLines() + downloadLines() + QStringList{shown("Firmware Block write failed at address: 2112")} +
             retryLines(5, 5) + QStringList{label("--")}},
        {"third data block refused", [](ScriptedLoad& t) { t.failBlock = 2; }, "01.23", LoadResult::BlockFailed, true,
         startLines() + downloadLines() + QStringList{shown("Firmware Block write failed at address: 2240")} +
             retryLines(5, 5) + QStringList{label("--")}},
        {"reset block unanswered", [](ScriptedLoad& t) { t.ackReset = false; }, "01.23",
         LoadResult::ResetNotAcknowledged, true,
         startLines() + downloadLines() +
             QStringList{shown("QM27DT did not acknowledge end of download"),
                         shown("Firmware load failed. Verify file source."),
                         box("QM27DT did not acknowledge end of download.  Firmware load failed. Verify file "
                             "source and revision.")} +
             retryLines(5, 5) + QStringList{label("--")}},
        {"still in the bootloader", [](ScriptedLoad& t) { t.afterReset = "bootloader"; }, "01.23",
         LoadResult::NotRespondingAfterReset, false,
         startLines() + downloadLines() + reset +
             QStringList{shown("QM27DT is not responding"), "beep", box("Firmware load failed")}},
        {"version unreadable", [](ScriptedLoad& t) { t.afterReset = "no version"; }, "01.23",
         LoadResult::VersionMismatch, true,
         startLines() + downloadLines() + reset + verifying +
             QStringList{shown("Firmware verification failed"), "beep",
                         box("Loaded firmware revision \"01.23\". QM27DT responded with version \"99.99\""),
                         label("N/A")}},
        {"other version", [](ScriptedLoad& t) { t.afterReset = "other version"; }, "01.23", LoadResult::VersionMismatch,
         true,
         startLines() + downloadLines() + reset + verifying +
             QStringList{shown("Firmware verification failed"), "beep",
                         box("Loaded firmware revision \"01.23\". QM27DT responded with version \"01.24\""),
                         label("01.24")}},
        // What the window shows by the end is no part of the check: the sent file's name is.
        {"window shows another version", [](ScriptedLoad&) {}, "01.99", LoadResult::Loaded, true,
         startLines() + downloadLines() + reset + verifying +
             QStringList{shown(confirmed), logLine(confirmed), logLine("Firmware load is complete"),
                         shown("Firmware load is complete"), label("01.23")}},
        {"loaded", [](ScriptedLoad&) {}, "01.23", LoadResult::Loaded, true,
         startLines() + downloadLines() + reset + verifying +
             QStringList{shown(confirmed), logLine(confirmed), logLine("Firmware load is complete"),
                         shown("Firmware load is complete"), label("01.23")}},
    };
    for (bool verboseOn : {true, false}) {
        for (const auto& c : cases) {
            SetUp();
            Globals::m_Verbose = verboseOn;
            Globals::m_strMcuVersion = "--";
            if (auto* w = ProgressWin::existing())
                w->Close();
            Timeline t(c.available);
            platform::ScopedEffects useTimeline(t);
            t.watch(ProgressWin::instance());
            c.arrange(*this);
            EXPECT_EQ(MCULoader::Load(), c.load) << c.name;
            EXPECT_EQ(MCULoader::lastLoadResult(), c.result) << c.name;
            EXPECT_EQ(MCULoader::succeeded(c.result), c.result == LoadResult::Loaded);
            EXPECT_EQ(t.events, expectedFor(c.lines, verboseOn)) << c.name << (verboseOn ? " (verbose)" : "");
            if (c.result == LoadResult::BlockFailed) {
                EXPECT_EQ(MCULoader::m_firmwareBuffer.size(), 30144u) << "the image stays";
                EXPECT_EQ(MCULoader::m_dwAddressLimitHigh, 0x7DC0u);
            }
            if (c.result == LoadResult::ValidationFailed) {
                EXPECT_EQ(MCULoader::m_dwAddressLimitHigh, 0u);
            }
        }
    }
}

// A load reads only what it is given: another folder and file in the globals
// (a path typed meanwhile) change nothing about it.
TEST_F(ScriptedLoad, LoadFileTakesItsFolderAndNameAsGiven)
{
    const QString folder = Globals::m_FolderPath;
    Globals::m_FolderPath = freshFolder("elsewhere") + "/";
    VersionedFilename::m_mstrPath = "xmcu143.hex";
    EXPECT_EQ(MCULoader::LoadFile(folder, "xmcu123.hex"), LoadResult::Loaded);
    EXPECT_EQ(ports.installed(), "01.23");
    EXPECT_TRUE(status.lines.contains("Loaded firmware version 01.23\nQM27DT responded with version 01.23"))
        << status.lines.join(" | ").toStdString();
}

TEST_F(ScriptedLoad, ProgressBarFollowsTheLoadAddress)
{
    Timeline t;
    platform::ScopedEffects useTimeline(t);
    ProgressWin& w = ProgressWin::instance();
    w.ProgressBar1->setValue(50);  // what an earlier job may have left
    t.watchBar(w);
    EXPECT_TRUE(MCULoader::Load());
    ASSERT_EQ(t.barSteps.size(), 471u) << "0, then once per acknowledged data block";
    EXPECT_EQ(t.barSteps.front(), std::make_pair(32192, 0));
    for (size_t i = 1; i < t.barSteps.size(); ++i)
        EXPECT_EQ(t.barSteps[i], std::make_pair(32192, int(0x840 + 64 * i))) << i;
    EXPECT_EQ(t.barSteps[1].second, 2176);
    EXPECT_EQ(t.barSteps.back().second, 32192);
}

TEST_F(ScriptedLoad, RetryTotalsCoverEveryLoadOfTheRun)
{
    // A load whose sixth block is refused once, then taken.
    refuseOnce = 5;
    EXPECT_TRUE(MCULoader::Load());
    EXPECT_EQ(MCULoader::lastLoadResult(), LoadResult::Loaded);
    EXPECT_TRUE(status.lines.contains("Resynchronized at block 5, response N, sent 1, 2 attempts"));
    EXPECT_EQ(status.lines.mid(status.lines.size() - 3),
              (QStringList{"Firmware load is complete", "Total number of block retries was 1",
                           "Greatest number of retries for any block was 1"}));

    // A clean load still reports the run's totals.
    refuseOnce = -1;
    dataBlocks = 0;
    status.lines.clear();
    EXPECT_TRUE(MCULoader::Load());
    EXPECT_EQ(status.lines.mid(status.lines.size() - 2),
              (QStringList{"Total number of block retries was 1", "Greatest number of retries for any block was 1"}));

    // The reset block carries the block number 470; a resend of it adds to the totals.
    status.lines.clear();
    refuseResetOnce = true;
    dataBlocks = 0;
    EXPECT_TRUE(MCULoader::Load());
    EXPECT_TRUE(status.lines.contains("Resynchronized at block 470, response N, sent 1, 2 attempts"));
    EXPECT_EQ(status.lines.mid(status.lines.size() - 2),
              (QStringList{"Total number of block retries was 2", "Greatest number of retries for any block was 1"}));

    // Also a load that ends at validation...
    status.lines.clear();
    firmwareFolderWith(kName, ":0000");
    EXPECT_FALSE(MCULoader::Load());
    EXPECT_EQ(status.lines.mid(status.lines.size() - 2),
              (QStringList{"Total number of block retries was 2", "Greatest number of retries for any block was 1"}));

    // ...but not one whose module is not found after the reset.
    firmwareFolderWith(kName, kZeroWordFile);
    dataBlocks = 0;
    afterReset = "bootloader";
    status.lines.clear();
    EXPECT_FALSE(MCULoader::Load());
    EXPECT_EQ(status.lines.last(), "QM27DT is not responding");
}

TEST_F(ScriptedLoad, TraceLinesFallBetweenTheLoadsLines)
{
    Globals::m_TraceMode = true;
    ProgressWin::instance().ActivityLog->clear();
    EXPECT_TRUE(MCULoader::Load());
    QStringList log = ProgressWin::instance().ActivityLog->toPlainText().split('\n');
    ASSERT_EQ(log.takeLast(), "");
    ASSERT_EQ(log.size(), 6 + 2 * 471 + 5);
    EXPECT_EQ(log.mid(0, 6), (QStringList{"Verifying file \"xmcu123.hex\"", "\"xmcu123.hex\" verification succeeded",
                                          "Preparing QM27DT for firmware download", "Send \"D\"",
                                          "Response \"D\" 10 ms", "Sending firmware file \"xmcu123.hex\" to QM27DT"}));
    QList<QByteArray> blocks;
    for (const QByteArray& w : link.writes)
        if (w.size() == 68)
            blocks << w;
    ASSERT_EQ(blocks.size(), 471);
    for (int i = 0; i < 471; ++i) {
        const QString send = log[6 + 2 * i];
        EXPECT_EQ(send, "Send 68 bytes 0x" + QString::fromLatin1(blocks[i].toHex().toUpper())) << i;
        EXPECT_EQ(send.size(), 16 + 136) << i;
        EXPECT_EQ(log[7 + 2 * i], i < 470 ? "Response \"A\" 10 ms" : "Response \"B\" 10 ms") << i;
    }
    EXPECT_EQ(log.mid(6 + 2 * 471), (QStringList{"Waiting 6 seconds for reset to complete", "Verifying firmware load",
                                                 "Loaded firmware version 01.23", "QM27DT responded with version 01.23",
                                                 "Firmware load is complete"}));
}

// ---- The simulated module on a pseudo-terminal -------------------------

namespace {

struct SimLoad : ::testing::Test {
    ShortPausesClock clock;
    platform::ScopedClock useClock{clock};
    StatusRecorder status;
    platform::RecordingEffects fx;
    platform::ScopedEffects useFx{fx};
    std::unique_ptr<qm27dtsim::Simulator> sim;
    platform::SerialLink port;
    std::unique_ptr<Ports> ports;
    QByteArray expected;  // the module memory a good load leaves

    void SetUp() override
    {
        if (!haveTool("srec_cat"))
            GTEST_SKIP() << "srec_cat not installed";
        Globals::m_Verbose = true;
        Globals::m_TraceMode = false;
        // The loader's totals run over the program's life; each test is one here.
        MCULoader::m_dwTotalBlockRetries = 0;
        MCULoader::m_dwHighestBlockRetries = 0;
    }
    void TearDown() override
    {
        port.Close();
        if (sim)
            sim->stop();
        Globals::m_Verbose = false;
        Globals::m_TraceMode = false;
        if (auto* w = ProgressWin::existing()) {
            w->CloseIt->setEnabled(true);
            w->Close();
        }
    }

    // Starts the module, opens the port at 38400 as the program does, and
    // puts a firmware file of version "1.23" (or fileVersion) in the folder.
    void start(qm27dtsim::Options o, const QByteArray& imageVersion = "1.23", const QString& available = "01.23")
    {
        ports.reset();
        port.Close();
        sim = std::make_unique<qm27dtsim::Simulator>(o);
        ASSERT_TRUE(sim->start());
        port.setSerialPort(QString::fromStdString(sim->slavePath()));
        port.setBaud(12);
        ASSERT_TRUE(port.Open()) << qPrintable(port.lastError());
        ports = std::make_unique<Ports>(&port, available);
        // Sensing, which always comes first, leaves the line at 9600.
        RadioState::SenseBaudRate(1);
        const QByteArray image = makeImage(1234, imageVersion);
        const QByteArray hex = hexBySrecCat(image, 16);
        ASSERT_FALSE(hex.isEmpty());
        const QString path = firmwareFolderWith("xmcu123.hex", hex);
        // Independent of the loader: srec_cat's reading plus the word rule.
        expected = withReconciliationWord(imageBySrecCat(path));
        ASSERT_EQ(expected.size(), 30144);
    }
    QByteArray received() const
    {
        const auto m = sim->image();
        return QByteArray(reinterpret_cast<const char*>(m.data()), qsizetype(m.size()));
    }
};

// The resends of one block, from the loader's own lines (verbose and trace
// on), with the fill bytes it sent to regain its frame.
struct BlockResends {
    int block = 0;
    int resends = 0;
    int fillBytes = 0;
    // What the block's trouble cost. Fill bytes that go out after the module's
    // answer was due (the answer came late, or the scheduler stretched the
    // loader's 1/12 s wait for it) start a frame of their own, which the next
    // send does not square: it is refused and the fill bytes after it square
    // the frame again. So each 68 fill bytes account for one resend, whatever
    // the machine's load, and what is left is the trouble's own cost.
    int cost() const { return resends - fillBytes / wire::kBlockBytes; }
};

std::vector<BlockResends> resendsByBlock(const QStringList& statusLines)
{
    static const QRegularExpression regained("^Regained synchronization with .* after (\\d+) bytes$",
                                             QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression resynchronized("^Resynchronized at block (\\d+), .*, (\\d+) attempts$");
    std::vector<BlockResends> out;
    int fillBytes = 0;
    for (const QString& line : statusLines) {
        if (const QRegularExpressionMatch m = regained.match(line); m.hasMatch()) {
            fillBytes += m.captured(1).toInt();
        } else if (line == "Did not resynchronize... Resending Block") {
            fillBytes += wire::kBlockBytes;
        } else if (const QRegularExpressionMatch m = resynchronized.match(line); m.hasMatch()) {
            out.push_back({m.captured(1).toInt(), m.captured(2).toInt() - 1, fillBytes});
            fillBytes = 0;
        }
    }
    return out;
}

QString describe(const std::vector<BlockResends>& blocks)
{
    QStringList parts;
    for (const BlockResends& b : blocks)
        parts << QStringLiteral("block %1: %2 resends, %3 fill bytes").arg(b.block).arg(b.resends).arg(b.fillBytes);
    return parts.join("; ");
}

}  // namespace

TEST_F(SimLoad, SensingTheModuleInEachState)
{
    start({});
    EXPECT_TRUE(RadioState::Refresh(0));
    EXPECT_EQ(Globals::m_strMcuVersion, "01.23");
    EXPECT_EQ(port.Baud(), 8);
    sim->stop();

    qm27dtsim::Options o;
    o.start = qm27dtsim::State::Bootloader;
    o.lowerCase = true;
    o.replyPieces = 2;
    start(o);
    EXPECT_FALSE(RadioState::Refresh(0));
    EXPECT_EQ(Globals::m_FirmwareStatus, "Bootloader");
    sim->stop();

    o = {};
    o.start = qm27dtsim::State::Silent;
    start(o);
    EXPECT_FALSE(RadioState::Refresh(0));
    EXPECT_EQ(Globals::m_dwBaudRate, 0);

    // At 38400 the module hears only garbage and stays quiet.
    port.setBaud(12);
    port.Write(";;");
    EXPECT_TRUE(waitUntil([this] { return sim->counters().ignoredBytes == 2; }))
        << sim->counters().ignoredBytes << " bytes ignored";
    EXPECT_FALSE(port.hasInput());
}

TEST_F(SimLoad, FullLoadDeliversTheImageWithTheProgressWindowShown)
{
    start({});
    ProgressWin& w = ProgressWin::instance();
    ASSERT_TRUE(w.isVisible());
    EXPECT_FALSE(w.CloseIt->isEnabled());
    // The window manager cannot close it while Close is disabled.
    // Alt+F4, the task bar, a close-all: none of them closes it.
    w.close();
    ASSERT_NE(w.windowHandle(), nullptr);
    w.windowHandle()->close();
    QApplication::processEvents();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(ProgressWin::existing(), &w);

    EXPECT_TRUE(RadioState::Refresh(0));
    EXPECT_EQ(MCULoader::LoadFirmware(), LoadResult::Loaded);
    EXPECT_EQ(received(), expected);
    const auto c = sim->counters();
    EXPECT_EQ(c.blocksAccepted, 470);
    EXPECT_EQ(c.resets, 1);
    EXPECT_EQ(c.refusals, 0);
    EXPECT_EQ(ports->installed(), "01.23");
    EXPECT_EQ(clock.longPauses, 1) << "the 6 s reset wait";
    EXPECT_TRUE(w.ActivityLog->toPlainText().endsWith("Firmware load is complete\n"));
}

// Two blocks lose 3 bytes each on the line. The loader completes each short
// frame with fill bytes until the module refuses it; on an idle machine that
// takes the 3 bytes lost. On a busy one the refusal can come after the
// loader's 1/12 s wait for it: one fill byte more goes out first and starts a
// frame of its own, which is regained in turn within the same block's sends.
// How many fill bytes and regains there are is the machine's (a refusal that
// comes later still, after the frame's last fill byte, leaves a round without
// a regain, and the block is sent again), so the second run makes the
// module's first refusal late on purpose; that both lost blocks are regained
// and then taken whole holds either way.
TEST_F(SimLoad, LostBytesAreResynchronised)
{
    for (int lateRefusalMs : {0, 150}) {
        SCOPED_TRACE("refusal late by " + std::to_string(lateRefusalMs) + " ms");
        qm27dtsim::Options o;
        o.start = qm27dtsim::State::Bootloader;
        o.dropBlocks = {3, 200};
        o.dropBytes = 3;
        o.lateAckBlock = lateRefusalMs > 0 ? 3 : 0;
        o.lateAckMs = lateRefusalMs;
        start(o);
        status.lines.clear();
        Globals::m_TraceMode = true;
        EXPECT_EQ(MCULoader::LoadFirmware(), LoadResult::Loaded);
        EXPECT_EQ(received(), expected);
        const QRegularExpression regainedAfterRefusal("^Regained synchronization with N after \\d+ bytes$");
        const QRegularExpression resynchronized("^Resynchronized at block (\\d+),");
        QSet<int> resynchronizedBlocks;
        int regains = 0;
        for (const QString& line : status.lines) {
            if (regainedAfterRefusal.match(line).hasMatch())
                ++regains;
            if (const QRegularExpressionMatch m = resynchronized.match(line); m.hasMatch())
                resynchronizedBlocks << m.captured(1).toInt();
        }
        const QString lines = status.lines.join("\n");
        EXPECT_GE(regains, 2) << qPrintable(lines);
        EXPECT_GE(resynchronizedBlocks.size(), 2) << qPrintable(lines);
        EXPECT_GE(sim->counters().refusals, 2);
        EXPECT_GE(MCULoader::m_dwTotalBlockRetries, 2u);
        sim->stop();
        port.Close();
    }
}

// Two troubles: the fifth block's acknowledgement comes after the loader's
// wait for it, and a later frame loses a byte; every refusal is followed by a
// second byte. How many frames the module sees is the machine's (see
// BlockResends), so the test counts resends by what caused them.
TEST_F(SimLoad, LateAcknowledgementAndExtraByteAfterRefusal)
{
    qm27dtsim::Options o;
    o.start = qm27dtsim::State::Bootloader;
    o.lateAckBlock = 5;
    o.lateAckMs = 2500;  // beyond the 120-tick wait
    o.dropBlocks = {50};
    o.extraByteAfterRefusal = true;
    start(o);
    status.lines.clear();
    Globals::m_TraceMode = true;
    ProgressWin::instance().ActivityLog->clear();
    EXPECT_EQ(MCULoader::LoadFirmware(), LoadResult::Loaded);
    EXPECT_EQ(received(), expected);

    // Each trouble costs one resend, not five: two blocks were resent for a
    // trouble, once each beyond the resends their fill bytes account for. A
    // block that costs nothing is one whose answer the scheduler delayed
    // past the whole wait, as the late acknowledgement does on purpose.
    const std::vector<BlockResends> blocks = resendsByBlock(status.lines);
    int troubled = 0;
    std::uint32_t resends = 0;
    for (const BlockResends& b : blocks) {
        EXPECT_TRUE(b.cost() == 0 || b.cost() == 1) << qPrintable(describe(blocks));
        troubled += b.cost() == 1;
        resends += std::uint32_t(b.resends);
    }
    EXPECT_EQ(troubled, 2) << qPrintable(describe(blocks));
    EXPECT_EQ(resends, MCULoader::m_dwTotalBlockRetries) << "the lines tell every resend";

    // No block the module took is sent again unless its acknowledgement came
    // after the loader stopped waiting for it: the late one was taken at its
    // first send and again at its last, and no other was taken twice.
    static const QRegularExpression timedOut("^Response \"\" \\d+ ms$");
    const int waitsRunOut = int(ProgressWin::instance().ActivityLog->toPlainText().split('\n').filter(timedOut).size());
    const auto c = sim->counters();
    const int takenAgain = c.blocksAccepted + c.resets - (wire::kDataBlockCount + 1);
    EXPECT_GE(takenAgain, 1) << "the late acknowledgement";
    EXPECT_LE(takenAgain, waitsRunOut);
    EXPECT_GE(c.refusals, 1) << "the frame that lost a byte";
}

TEST_F(SimLoad, StuckInBootloaderAndVersionMismatch)
{
    qm27dtsim::Options o;
    o.start = qm27dtsim::State::Bootloader;
    o.stayInBootloader = true;
    start(o);
    EXPECT_FALSE(MCULoader::Load());
    EXPECT_EQ(MCULoader::lastLoadResult(), LoadResult::NotRespondingAfterReset);
    EXPECT_EQ(received(), expected) << "the image arrived; the module just did not start it";
    EXPECT_EQ(fx.events, (QStringList{"beep", "msgbox:Firmware load failed"}));
    EXPECT_EQ(ports->installed(), "Loading");
    sim->stop();
    port.Close();

    o = {};
    o.versionAfterLoad = "1.22";
    start(o);
    fx.events.clear();
    EXPECT_TRUE(MCULoader::Load());
    EXPECT_EQ(MCULoader::lastLoadResult(), LoadResult::VersionMismatch);
    EXPECT_EQ(fx.events, (QStringList{"beep",
                                      "msgbox:Loaded firmware revision \"01.23\". QM27DT responded with "
                                      "version \"01.22\""}));
    EXPECT_EQ(ports->installed(), "01.22");
}

TEST_F(SimLoad, APortLostMidLoadEndsItAtOnce)
{
    qm27dtsim::Options o;
    o.start = qm27dtsim::State::Bootloader;
    start(o);
    QTimer unplug;
    std::chrono::steady_clock::time_point unplugged{};
    QObject::connect(&unplug, &QTimer::timeout, [this, &unplug, &unplugged] {
        if (sim && sim->counters().blocksAccepted >= 20) {
            unplugged = std::chrono::steady_clock::now();
            sim->stop();
            unplug.stop();
        }
    });
    unplug.start(5);
    EXPECT_EQ(MCULoader::LoadFirmware(), LoadResult::PortLost);
    ASSERT_NE(unplugged, std::chrono::steady_clock::time_point{});
    // Timed from the loss, not from the start: reading the file and the first
    // blocks are the machine's. Without the check every block's retries would
    // wait out their limits (tens of seconds).
    EXPECT_LT(std::chrono::steady_clock::now() - unplugged, std::chrono::seconds(5));
    // Nor is the block in flight sent again: sends to a lost device end at once too.
    EXPECT_LE(MCULoader::m_dwTotalBlockRetries, 1u);
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(fx.events.isEmpty()) << fx.events.join(" | ").toStdString();
}
