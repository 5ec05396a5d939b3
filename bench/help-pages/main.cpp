// help-pages-bench [seconds] [seed]: the long run of the page generator
// against the quick road. Every page the quick road passes of those built
// from each entry of what Qt's reader supports (help::supportedHtml()), as
// large as it still passes, then random mixtures of entries for the seconds
// given (default 300), is laid out offscreen at the view's narrowest width:
// the quick road shows it without a check, so any that takes setHtml and a
// full layout 1 s or more is reported and written to help-pages-slow-N.htm;
// the exit code is then 1.
//
// help-pages-bench --ordinary [seconds] [seed]: the long run of the
// ordinary-page generator (tests/help/viewer/OrdinaryPages.h): each shape
// alone at 50, 150 and 300 KB, then mixed pages for the seconds given
// (default 300), each measured and laid out by Qt (by the CPU it takes). A
// page the quick road passes that Qt takes 1 s or more over is a slow page
// (written to help-pages-slow-N.htm, exit code 1); one it sends to the
// check is tallied by the reason, the first few written to
// help-pages-checked-N.htm: ordinary pages are meant to open without one.
// A page Qt takes 0.5 s or more over is no ordinary one: it is listed
// ("QT SLOW") for the generator to be mended.
//
// help-pages-bench --pages DIR [seconds] [jobs]: every page under DIR
// opened in the view, by its road (see PageFolder.h).
// (--lay-out DIR FILE is that child: one page, its findings on stdout.)

#include "bench/help-pages/PageFolder.h"
#include "help/engine/HelpSplitter.h"
#include "help/viewer/HtmlView.h"
#include "help/viewer/PageMeasure.h"
#include "help/viewer/TomewiseViewer.h"
#include "tests/help/viewer/OrdinaryPages.h"
#include "tests/help/viewer/PageMeasurePages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <map>

namespace {

constexpr double kLimitMs = 1000;

struct Tally {
    int laidOut = 0;
    int refused = 0;
    int slow = 0;
    double slowestMs = 0;
    QString slowest;
};

QString write(const QString& prefix, int n, const QString& html)
{
    const QString file = QStringLiteral("%1-%2.htm").arg(prefix).arg(n);
    QFile f(file);
    if (f.open(QIODevice::WriteOnly))
        f.write(html.toUtf8());
    return file;
}

// The text width of the view at its narrowest, where a page the quick road
// passes costs Qt the most.
int narrowestTextWidth()
{
    static const int width = [] {
        HtmlView view;
        const int window = TomewiseViewer::kMinWidth;
        view.setNarrowestWidth(help::splitPlacement(*help::dragSplit(window, window), window, 0).viewWidth);
        return view.checkedTextWidth();
    }();
    return width;
}

void lay(const pagemeasuretest::GeneratedPage& page, Tally& tally)
{
    if (!help::provedCheap(help::measurePage(page.html))) {
        ++tally.refused;
        return;
    }
    const pagemeasuretest::Layout layout = pagemeasuretest::layOutCpu(page.html, narrowestTextWidth());
    ++tally.laidOut;
    if (layout.ms > tally.slowestMs) {
        tally.slowestMs = layout.ms;
        tally.slowest = page.what;
    }
    if (layout.ms >= kLimitMs) {
        const QString file = write(QStringLiteral("help-pages-slow"), ++tally.slow, page.html);
        std::printf("SLOW %.0f ms (%lld characters, height %.0f): %s -> %s\n", layout.ms,
                    static_cast<long long>(page.html.size()), layout.height, qPrintable(page.what), qPrintable(file));
        std::fflush(stdout);
    }
}

// Refusals of ordinary pages by their text: how many, and the smallest page.
struct Refusals {
    int count = 0;
    qsizetype smallest = 0;
    QString example;
    double exampleQtMs = 0;
};

int runOrdinary(int seconds, quint32 seed)
{
    constexpr double kOrdinaryMs = 500;
    constexpr int kWrittenPerText = 3;
    pagemeasuretest::OrdinaryPages generator(seed);
    std::map<QString, Refusals> refusals;
    int pages = 0, shown = 0, falseRefusals = 0, slow = 0, notOrdinary = 0, written = 0;
    double slowestMs = 0, slowestMeasureMs = 0;
    QString slowest, slowestMeasure;
    qint64 characters = 0;
    const auto check = [&](const pagemeasuretest::GeneratedPage& page) {
        ++pages;
        characters += page.html.size();
        const double measureStart = pagemeasuretest::threadCpuMs();
        const help::PageMeasure measured = help::measurePage(page.html);
        const QString reason = help::whyNotCheap(measured);
        const double measureMs = pagemeasuretest::threadCpuMs() - measureStart;
        if (measureMs > slowestMeasureMs) {
            slowestMeasureMs = measureMs;
            slowestMeasure = page.what;
        }
        const pagemeasuretest::Layout qt = pagemeasuretest::layOutCpu(page.html, narrowestTextWidth());
        if (qt.ms > slowestMs) {
            slowestMs = qt.ms;
            slowest = page.what;
        }
        if (qt.ms >= kOrdinaryMs) {
            // Not the ordinary page the generator means to make: it proves nothing either way.
            ++notOrdinary;
            std::printf("QT SLOW %.0f ms (%s): %s\n", qt.ms, reason.isEmpty() ? "quick" : "checked",
                        qPrintable(page.what));
            std::fflush(stdout);
        }
        if (reason.isEmpty()) {
            ++shown;
            if (qt.ms >= kLimitMs) {
                std::printf("SLOW %.0f ms (%lld characters, height %.0f): %s -> %s\n", qt.ms,
                            static_cast<long long>(page.html.size()), qt.height, qPrintable(page.what),
                            qPrintable(write(QStringLiteral("help-pages-slow"), ++slow, page.html)));
                std::fflush(stdout);
            }
            return;
        }
        if (qt.ms >= kOrdinaryMs)
            return;
        ++falseRefusals;
        Refusals& r = refusals[reason];
        if (r.count++ < kWrittenPerText) {
            std::printf("CHECKED, Qt %.0f ms (height %.0f): %s\n    %s -> %s\n", qt.ms, qt.height,
                        qPrintable(page.what), qPrintable(reason),
                        qPrintable(write(QStringLiteral("help-pages-checked"), ++written, page.html)));
            std::fflush(stdout);
        }
        if (r.example.isEmpty() || page.html.size() < r.smallest) {
            r.smallest = page.html.size();
            r.example = page.what;
            r.exampleQtMs = qt.ms;
        }
    };

    QElapsedTimer clock;
    clock.start();
    for (const pagemeasuretest::PageShape shape : pagemeasuretest::kPageShapes)
        for (const qsizetype size : {50000, 150000, 300000}) {
            pagemeasuretest::GeneratedPage page = generator.ofShape(shape, size);
            page.what = QString::fromUtf8(pagemeasuretest::shapeName(shape)) + " alone, " + page.what;
            check(page);
        }
    while (clock.elapsed() < qint64(seconds) * 1000)
        check(generator.next());

    std::printf(
        "ordinary pages (seed %u): %d in %.0f s, %.1f MB; %d by the quick road, %d sent to the check that Qt lays "
        "out in under %.1f s, %d by the quick road that Qt takes %.0f s or more over; %d took Qt %.1f s or more\n",
        seed, pages, double(clock.elapsed()) / 1000, double(characters) / 1048576, shown, falseRefusals,
        kOrdinaryMs / 1000, slow, kLimitMs / 1000, notOrdinary, kOrdinaryMs / 1000);
    std::printf("slowest for Qt: %.0f ms: %s\nslowest for the measure: %.0f ms: %s\n", slowestMs, qPrintable(slowest),
                slowestMeasureMs, qPrintable(slowestMeasure));
    for (const auto& [text, r] : refusals)
        std::printf("checked %d times: %s\n    smallest: %s (Qt %.0f ms)\n", r.count, qPrintable(text),
                    qPrintable(r.example), r.exampleQtMs);
    const QStringList unused = generator.unused();
    if (!unused.isEmpty())
        std::printf("entries no page used: %s\n", qPrintable(unused.join(QStringLiteral(", "))));
    return slow > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("--lay-out") && argc == 4)
        return helppages::layOutPage(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (mode == QLatin1String("--pages")) {
        if (argc < 3 || argc > 5) {
            std::fprintf(stderr, "usage: help-pages-bench --pages DIR [seconds] [jobs]\n");
            return 2;
        }
        const int pageSeconds = argc > 3 ? std::atoi(argv[3]) : helppages::kDefaultPageSeconds;
        const int jobs = argc > 4 ? std::atoi(argv[4]) : helppages::kDefaultJobs;
        return helppages::measureFolder(QString::fromLocal8Bit(argv[2]), std::max(1, pageSeconds), std::max(1, jobs));
    }
    if (mode == QLatin1String("--ordinary"))
        return runOrdinary(argc > 2 ? std::atoi(argv[2]) : 300,
                           argc > 3 ? quint32(std::strtoul(argv[3], nullptr, 10)) : 38);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 300;
    const quint32 seed = argc > 2 ? quint32(std::strtoul(argv[2], nullptr, 10)) : 33;
    QElapsedTimer clock;
    clock.start();

    Tally bounds;
    for (const pagemeasuretest::GeneratedPage& page : pagemeasuretest::pagesAtBounds(200000, true, true))
        lay(page, bounds);
    std::printf(
        "entries as large as the quick road passes: %d pages laid out, %d past it, %d at 1 s or more, in %.0f s; "
        "slowest %.0f ms: %s\n",
        bounds.laidOut, bounds.refused, bounds.slow, double(clock.elapsed()) / 1000, bounds.slowestMs,
        qPrintable(bounds.slowest));
    std::fflush(stdout);
    clock.restart();

    Tally mixed;
    QRandomGenerator random(seed);
    while (clock.elapsed() < qint64(seconds) * 1000)
        lay(pagemeasuretest::mixedPage(random, 20000, true), mixed);
    std::printf(
        "random mixtures (seed %u): %d pages laid out, %d past the quick road, %d at 1 s or more; slowest "
        "%.0f ms: %s\n",
        seed, mixed.laidOut, mixed.refused, mixed.slow, mixed.slowestMs, qPrintable(mixed.slowest));
    return bounds.slow + mixed.slow > 0 ? 1 : 0;
}
