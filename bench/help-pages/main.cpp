// help-pages-bench [seconds] [seed]: the long run of the page generator. It
// lays out, offscreen at the width the page measure estimates for, every
// page the measure passes of those built from each entry of what Qt's
// reader supports (help::supportedHtml()) at its bounds, then random
// mixtures of entries for the seconds given (default 300). Any page the
// measure passes that takes setHtml and a full layout 1 s or more is
// reported and written to help-pages-slow-N.htm; the exit code is then 1.

#include "help/viewer/PageMeasure.h"
#include "tests/help/viewer/PageMeasurePages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

constexpr double kLimitMs = 1000;

struct Tally {
    int laidOut = 0;
    int refused = 0;
    int slow = 0;
    double slowestMs = 0;
    QString slowest;
};

void lay(const pagemeasuretest::GeneratedPage& page, Tally& tally)
{
    if (!help::measurePage(page.html).refusal.isEmpty()) {
        ++tally.refused;
        return;
    }
    const pagemeasuretest::Layout layout = pagemeasuretest::layOut(page.html);
    ++tally.laidOut;
    if (layout.ms > tally.slowestMs) {
        tally.slowestMs = layout.ms;
        tally.slowest = page.what;
    }
    if (layout.ms >= kLimitMs) {
        const QString file = QStringLiteral("help-pages-slow-%1.htm").arg(++tally.slow);
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write(page.html.toUtf8());
        std::printf("SLOW %.0f ms (%lld characters, height %.0f): %s -> %s\n", layout.ms,
                    static_cast<long long>(page.html.size()), layout.height, qPrintable(page.what), qPrintable(file));
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 300;
    const quint32 seed = argc > 2 ? quint32(std::strtoul(argv[2], nullptr, 10)) : 33;
    QElapsedTimer clock;
    clock.start();

    Tally bounds;
    for (const pagemeasuretest::GeneratedPage& page : pagemeasuretest::pagesAtBounds(200000, true))
        lay(page, bounds);
    std::printf(
        "entries at their bounds: %d pages laid out, %d refused, %d at 1 s or more, in %.0f s; slowest %.0f ms: %s\n",
        bounds.laidOut, bounds.refused, bounds.slow, double(clock.elapsed()) / 1000, bounds.slowestMs,
        qPrintable(bounds.slowest));
    std::fflush(stdout);
    clock.restart();

    Tally mixed;
    QRandomGenerator random(seed);
    while (clock.elapsed() < qint64(seconds) * 1000)
        lay(pagemeasuretest::mixedPage(random, 20000), mixed);
    std::printf("random mixtures (seed %u): %d pages laid out, %d refused, %d at 1 s or more; slowest %.0f ms: %s\n",
                seed, mixed.laidOut, mixed.refused, mixed.slow, mixed.slowestMs, qPrintable(mixed.slowest));
    return bounds.slow + mixed.slow > 0 ? 1 : 0;
}
