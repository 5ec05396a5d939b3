#pragma once

// Shared pieces of the device tests: a scripted link in virtual time, the
// main-window ports, a clock that shortens only the long pauses, and Intel
// HEX files made by real tools.

#include "core/Globals.h"
#include "device/DevicePorts.h"
#include "platform/Clock.h"
#include "platform/Effects.h"
#include "platform/SerialLink.h"
#include "tests/support/QtPrinters.h"
#include "tools/qm27dt-sim/Qm27dtSim.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace testsupport {

// A peer that answers what the program writes, at virtual moments.
class ScriptedLink : public platform::ByteLink {
public:
    explicit ScriptedLink(platform::VirtualClock& clock) : m_clock(clock) {}

    // Called for every write; the peer schedules its answers with answer().
    std::function<void(const QByteArray& written)> peer;
    // Bytes become readable afterMs (virtual) from now.
    void answer(const QByteArray& bytes, double afterMs = 0)
    {
        m_pending.push_back({m_clock.microseconds() + afterMs * 1000.0, bytes});
    }

    bool Write(const QByteArray& bytes) override
    {
        writes << bytes;
        if (peer)
            peer(bytes);
        return true;
    }
    QByteArray Read(int n) override
    {
        arrive();
        QByteArray out = m_input.left(n);
        m_input.remove(0, out.size());
        return out;
    }
    QByteArray ReadAll() override
    {
        arrive();
        QByteArray out;
        out.swap(m_input);
        return out;
    }
    void Flush() override
    {
        arrive();
        m_input.clear();
        ++flushes;
    }
    void setBaud(int rateIndex) override { m_baud = rateIndex; }
    int Baud() const override { return m_baud; }
    void Reset() override {}
    bool hasInput() override
    {
        arrive();
        return !m_input.isEmpty();
    }

    QList<QByteArray> writes;
    int flushes = 0;

private:
    void arrive()
    {
        const double now = m_clock.microseconds();
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if (it->dueUs <= now) {
                m_input += it->bytes;
                it = m_pending.erase(it);
            } else {
                ++it;
            }
        }
    }
    struct Pending {
        double dueUs;
        QByteArray bytes;
    };
    platform::VirtualClock& m_clock;
    std::vector<Pending> m_pending;
    QByteArray m_input;
    int m_baud = 12;
};

// The main window's ports for one test: a link and the two labels.
class Ports {
public:
    explicit Ports(platform::ByteLink* link, QString available = "01.23") : available(std::move(available))
    {
        device::setMainWindowPorts(
            link, [this](const QString& t) { installedHistory << t; }, [this] { return this->available; });
    }
    ~Ports() { device::setMainWindowPorts(nullptr, nullptr, nullptr); }
    QString installed() const { return installedHistory.isEmpty() ? QString() : installedHistory.last(); }
    QString available;
    QStringList installedHistory;
};

// Real time, except that pauses of a second or more take 50 ms: the 6 s reset
// wait would otherwise dominate every end-to-end load.
class ShortPausesClock : public platform::Clock {
public:
    double microseconds() override { return platform::realClock().microseconds() + m_skippedUs; }
    QDateTime now() override { return platform::realClock().now(); }
    void sleep(int ms) override
    {
        if (ms >= 1000) {
            platform::realClock().sleep(50);
            m_skippedUs += (ms - 50) * 1000.0;
            ++longPauses;
            return;
        }
        platform::realClock().sleep(ms);
    }
    void doEvents(int ms) override { platform::realClock().doEvents(ms); }
    int longPauses = 0;

private:
    double m_skippedUs = 0;
};

// The simulated module on its own pseudo-terminal, started at once.
struct SimulatedModule {
    explicit SimulatedModule(qm27dtsim::Options o = {}) : sim(std::move(o)) { started = sim.start(); }
    QString path() const { return QString::fromStdString(sim.slavePath()); }
    // The module memory 0x800-0x7DBF as received.
    QByteArray image() const
    {
        const auto m = sim.image();
        return QByteArray(reinterpret_cast<const char*>(m.data()), qsizetype(m.size()));
    }
    qm27dtsim::Simulator sim;
    bool started = false;
};

// Runs a tool; true when it exited 0. Output goes to out when given.
bool runTool(const QString& program, const QStringList& args, QByteArray* out = nullptr);
bool haveTool(const QString& program);

// An image of module memory 0x800-0x7DBF (30144 bytes) whose words sum to zero
// when the reconciliation word (its first two bytes) is zero: random content,
// the version "d.dd" at 0x804. Written as a binary file.
QByteArray makeImage(unsigned seed, const QByteArray& version = "1.23");
// The same image as Intel HEX made by srec_cat, with the given record length
// and address-record style; empty on failure.
QByteArray hexBySrecCat(const QByteArray& image, int recordLength, const QStringList& extraOutputOptions = {});
// The image srec_cat reads back from a HEX file over 0x800-0x7DBF (0xFF fill),
// independent of the program's reader.
QByteArray imageBySrecCat(const QString& hexPath);
// The reconciliation word rule, applied on the test's side.
QByteArray withReconciliationWord(QByteArray image);

// A fresh firmware folder holding name with content; sets Globals::m_FolderPath
// and VersionedFilename::m_mstrPath.
QString firmwareFolderWith(const QString& name, const QByteArray& content);

}  // namespace testsupport
