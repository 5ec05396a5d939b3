/*
 * Times two pieces of work against each other in pairs and reports how they compare. A run's time
 * is in milliseconds, and a negative one means failure: timeMs produces that value and compare
 * stops on it. compare fills a Comparison that report then prints and holds against a target
 * ratio.
 */
#include "support/Bench.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>

namespace bench {

quint16 freePort()
{
    // Port 0 lets the system choose; the socket closes on return, so the caller can bind the
    // number.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Sorts its own copy, so the caller's order stays; {1, 3, 4, 10} gives 3.5.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t half = v.size() / 2;
    return v.size() % 2 == 1 ? v[half] : (v[half - 1] + v[half]) / 2;
}

void makeFolder(const QString& path, mode_t mode)
{
    // mkpath's folders are subject to the umask, so chmod sets the exact mode, on the last folder
    // only.
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), mode);
}

double timeMs(const std::function<bool()>& work)
{
    QElapsedTimer t;
    t.start();
    const bool ok = work();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    return ok ? ms : -1;
}

double Comparison::minRatio() const { return ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end()); }

bool compare(const Side& ours, const Side& peer, Comparison* out, int pairs, int warmups)
{
    *out = {};
    for (int i = -warmups; i < pairs; ++i) {
        // The side that goes first alternates, warmups included: with one warmup, i = -1 starts
        // with ours, 0 with the peer.
        const bool oursFirst = (i + warmups) % 2 == 0;
        double a = 0, b = 0;
        if (oursFirst) {
            a = ours();
            // A failed first side skips the second.
            b = a < 0 ? -1 : peer();
        } else {
            b = peer();
            a = b < 0 ? -1 : ours();
        }
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "%s failed\n", a < 0 ? "our side" : "the peer");
            return false;
        }
        if (i < 0)
            continue;
        out->ours.push_back(a);
        out->peer.push_back(b);
        out->ratios.push_back(a / b);
    }
    return true;
}

void report(const QString& label, const QString& peerName, const Comparison& c, double target, bool* withinTarget,
            const QString& extra)
{
    const double ratio = c.medianRatio();
    std::printf("%s: ours %.1f ms, %s %.1f ms, medians of %zu alternated pairs%s, min ratio %.2f, ratio %.2f\n",
                qPrintable(label), c.oursMedian(), qPrintable(peerName), c.peerMedian(), c.ratios.size(),
                extra.isEmpty() ? "" : qPrintable(", " + extra), c.minRatio(), ratio);
    // Puts this line out before the one on stderr.
    std::fflush(stdout);
    if (ratio > target) {
        std::fprintf(stderr, "%s: ratio %.2f over the target of %.2f\n", qPrintable(label), ratio, target);
        // Only ever cleared, so one flag, set true beforehand, can gather several reports.
        if (withinTarget)
            *withinTarget = false;
    }
}

}  // namespace bench
