// How close a firmware load comes to the line's own limit: a 30,144-byte
// image into the simulated module pacing the line at 9600 bit/s, timed from
// the download request to the reset block's "B", against the wire minimum of
// 471 blocks x 69 bytes x 10 bits / 9600 and against the line's turnaround
// limit of 471 x 70 byte times (each block, its answer, and the byte time the
// answer takes to be seen before the next block goes). Then the same with one
// byte lost in every hundredth block, checking that the image still arrives
// whole.
#include "core/Globals.h"
#include "device/DevicePorts.h"
#include "device/MCULoader.h"
#include "device/RadioState.h"
#include "platform/Effects.h"
#include "platform/SerialLink.h"
#include "tools/qm27dt-sim/Qm27dtSim.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <random>

namespace {

constexpr double kWireMinimumS = 471.0 * 69 * 10 / 9600;
constexpr double kTurnaroundLimitS = 471.0 * 70 * 10 / 9600;

QByteArray hexFile(QByteArray image)
{
    // Intel HEX written here by hand, 16 bytes a record, so the benchmark
    // needs no external tool.
    QByteArray out;
    for (int off = 0; off < image.size(); off += 16) {
        const int addr = 0x800 + off;
        QByteArray rec;
        rec.append(char(16)).append(char(addr >> 8)).append(char(addr & 0xFF)).append(char(0));
        rec += image.mid(off, 16);
        std::uint8_t sum = 0;
        for (char c : rec)
            sum = std::uint8_t(sum + std::uint8_t(c));
        rec.append(char(std::uint8_t(256 - sum)));
        out += ":" + rec.toHex().toUpper() + "\n";
    }
    return out + ":00000001FF\n";
}

struct Run {
    double seconds = 0;
    bool imageOk = false;
    bool loaded = false;
};

Run loadOnce(const QByteArray& image, const QByteArray& expected, std::vector<int> dropBlocks)
{
    qm27dtsim::Options o;
    o.start = qm27dtsim::State::Bootloader;
    o.paced = true;
    o.dropBlocks = std::move(dropBlocks);
    qm27dtsim::Simulator sim(o);
    Run r;
    if (!sim.start())
        return r;
    platform::SerialLink port;
    port.setSerialPort(QString::fromStdString(sim.slavePath()));
    port.setBaud(12);
    if (!port.Open())
        return r;
    device::setMainWindowPorts(&port, nullptr, [] { return QStringLiteral("01.23"); });
    RadioState::SenseBaudRate(1);
    Q_UNUSED(image);
    r.loaded = MCULoader::LoadFirmware() == MCULoader::LoadResult::Loaded;
    const auto received = sim.image();
    r.imageOk = QByteArray(reinterpret_cast<const char*>(received.data()), qsizetype(received.size())) == expected;
    r.seconds = std::chrono::duration<double>(sim.resetAcknowledgedAt() - sim.firstDownloadRequestAt()).count();
    device::setMainWindowPorts(nullptr, nullptr, nullptr);
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::RecordingEffects quiet;
    platform::ScopedEffects useQuiet(quiet);

    std::mt19937 rng(2024);
    QByteArray image(30144, '\0');
    for (char& c : image)
        c = char(rng() & 0xFF);
    image[0] = 0;
    image[1] = 0;
    image.replace(4, 4, "1.23");
    QByteArray expected = image;
    std::uint16_t sum = 0;
    for (int i = 0; i < expected.size(); i += 2)
        sum = std::uint16_t(sum + std::uint8_t(expected[i]) * 256 + std::uint8_t(expected[i + 1]));
    expected[0] = char(std::uint16_t(65536 - sum) >> 8);
    expected[1] = char(std::uint16_t(65536 - sum) & 0xFF);

    QTemporaryDir dir;
    QFile f(dir.filePath("xmcu123.hex"));
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write(hexFile(image));
    f.close();
    Globals::m_FolderPath = dir.path() + "/";
    VersionedFilename::m_mstrPath = "xmcu123.hex";

    std::printf("wire minimum: %.2f s (471 blocks x 69 bytes x 10 bits at 9600 bit/s)\n", kWireMinimumS);
    std::printf("turnaround limit: %.2f s (471 blocks x 70 byte times at 9600 bit/s)\n", kTurnaroundLimitS);
    const Run clean = loadOnce(image, expected, {});
    std::printf("clean load: %.2f s, image %s, load %s, against the wire minimum (target <= 1.03): ratio %.2f\n",
                clean.seconds, clean.imageOk ? "right" : "WRONG", clean.loaded ? "complete" : "FAILED",
                clean.seconds / kWireMinimumS);
    std::printf("clean load: %.2f s (%.3f), against the turnaround limit (target <= 1.01): ratio %.2f\n", clean.seconds,
                clean.seconds / kTurnaroundLimitS, clean.seconds / kTurnaroundLimitS);
    std::vector<int> drops;
    for (int n = 100; n <= 471; n += 100)
        drops.push_back(n);
    const Run lossy = loadOnce(image, expected, drops);
    std::printf(
        "1 byte lost in every 100th block (%zu blocks): %.2f s, image %s, load %s, against the wire minimum: "
        "ratio %.2f\n",
        drops.size(), lossy.seconds, lossy.imageOk ? "right" : "WRONG", lossy.loaded ? "complete" : "FAILED",
        lossy.seconds / kWireMinimumS);
    return clean.imageOk && lossy.imageOk && clean.loaded && lossy.loaded ? 0 : 1;
}
