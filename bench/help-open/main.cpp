// help-open-bench: the engine's Run on the shipped help book, from the call to
// the start page shown, through its page check (target 100 ms; the first
// Run's, whose check starts cold, is printed too); a contents rebuild that reveals the
// last page of a generated 2,000-page book (target 50 ms); the reveal of a
// page at the contents' depth bound, 63 nested chapters each with 50 pages
// beside it and the page below the deepest (target 100 ms); Expand All on
// 2,000 chapters of 5 pages (target 100 ms); Expand All and Collapse All on
// 5,000 chapters of 5 pages (target 250 ms each). Each figure is the median
// of several runs; the ratio is the figure over its target.

#include "core/Globals.h"
#include "help/engine/HelpContents.h"
#include "help/engine/TomewiseEngine.h"
#include "help/viewer/HtmlView.h"
#include "help/viewer/RowList.h"
#include "help/viewer/TomewiseViewer.h"
#include "support/Bench.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRuns = 9;

void write(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
}

// 40 chapters of 10 sub-chapters of 5 pages.
QString makeBook(const QString& root)
{
    const QString help = root + "/Help";
    QByteArray toc = "<?xml version=\"1.0\"?>\n<helpbook>\n<page name=\"Start\" source=\"QM27DTUtility.htm\"/>\n";
    int n = 0;
    for (int c = 0; c < 40; ++c) {
        toc += "<chapter name=\"Chapter " + QByteArray::number(c) + "\">\n";
        for (int s = 0; s < 10; ++s) {
            toc += " <chapter name=\"Section " + QByteArray::number(s) + "\">\n";
            for (int p = 0; p < 5; ++p, ++n)
                toc += "  <page name=\"Page " + QByteArray::number(n) + "\" source=\"pages/p" + QByteArray::number(n) +
                       ".htm\"/>\n";
            toc += " </chapter>\n";
        }
        toc += "</chapter>\n";
    }
    toc += "</helpbook>\n";
    write(help + "/twtoc.xml", toc);
    write(help + "/twindex.xml", "<helpindex/>");
    write(help + "/QM27DTUtility.htm", "<html><head><title>Start</title></head><body><p>Start</p></body></html>");
    write(help + "/pages/p1999.htm", "<html><head><title>Last</title></head><body><p>Last</p></body></html>");
    return help;
}

QString makeBook(const QString& root, const QString& name, const QByteArray& contents, const QString& page)
{
    const QString help = root + "/" + name + "/Help";
    write(help + "/twtoc.xml", "<?xml version=\"1.0\"?>\n<helpbook>\n" + contents + "</helpbook>\n");
    write(help + "/twindex.xml", "<helpindex/>");
    write(help + "/QM27DTUtility.htm", "<html><head><title>Start</title></head><body><p>Start</p></body></html>");
    write(help + "/" + page, "<html><head><title>Page</title></head><body><p>Page</p></body></html>");
    return help;
}

QByteArray pageRow(int n)
{
    return "<page name=\"Page " + QByteArray::number(n) + "\" source=\"pages/p" + QByteArray::number(n) + ".htm\"/>\n";
}

// Nested chapters, each with 50 pages beside the next chapter; the page
// sought is the last one at the bottom, at the deepest level listed.
constexpr int kNestedChapters = help::kMaxContentsDepth - 1;
QByteArray deepContents()
{
    QByteArray toc;
    int n = 0;
    for (int level = 0; level < kNestedChapters; ++level) {
        for (int p = 0; p < 50; ++p)
            toc += pageRow(n++);
        toc += "<chapter name=\"Level " + QByteArray::number(level) + "\">\n";
    }
    toc += "<page name=\"Bottom\" source=\"pages/bottom.htm\"/>\n";
    for (int level = 0; level < kNestedChapters; ++level)
        toc += "</chapter>\n";
    return toc;
}

// Chapters of 5 pages each.
QByteArray wideContents(int chapters)
{
    QByteArray toc;
    int n = 0;
    for (int c = 0; c < chapters; ++c) {
        toc += "<chapter name=\"Chapter " + QByteArray::number(c) + "\">\n";
        for (int p = 0; p < 5; ++p)
            toc += pageRow(n++);
        toc += "</chapter>\n";
    }
    return toc;
}

TomewiseViewer* openOn(const QString& book)
{
    Globals::appHelpFolder = book;
    TomewiseGlobals::Tomewise = std::make_unique<TomewiseEngine>();
    TomewiseGlobals::Tomewise->Run(book + "/QM27DTUtility.htm");
    QApplication::processEvents();
    return dynamic_cast<TomewiseViewer*>(TomewiseEngine::openViewer());
}

void report(const char* what, const std::vector<double>& runs, double target)
{
    const double m = bench::median(runs);
    std::printf("help-open %s: %.2f ms (target %.0f ms) ratio %.2f\n", what, m, target, m / target);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    TomewiseViewer::registerWithEngine();
    TomewiseEngine::setMainWindowCorner([] { return QPoint(40, 40); });

    Globals::appHelpFolder = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../Resources/Help");
    if (!QFile::exists(Globals::appHelpFolder + "/twtoc.xml")) {
        std::fprintf(stderr, "no help book at %s\n", qPrintable(Globals::appHelpFolder));
        return 1;
    }
    TomewiseGlobals::Tomewise = std::make_unique<TomewiseEngine>();
    std::vector<double> runs;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        TomewiseGlobals::Tomewise->Run(Globals::appHelpFolder + "/QM27DTUtility.htm");
        QApplication::processEvents();
        auto* w = dynamic_cast<TomewiseViewer*>(TomewiseEngine::openViewer());
        // The start page is shown once the page check has laid it out.
        while (w && w->HelpView->checking() && t.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        runs.push_back(t.nsecsElapsed() / 1e6);
        if (!w || !w->HelpView->currentFile().endsWith("QM27DTUtility.htm")) {
            std::fprintf(stderr, "the start page was not shown\n");
            return 1;
        }
    }
    // The first Run starts the page check cold; each Run after it replaces
    // the window, which takes over its warm check.
    std::printf("help-open first Run, the page check started cold: %.2f ms\n", runs.front());
    const double run = bench::median(runs);
    std::printf("help-open Run on the shipped book to the start page shown: %.2f ms (target 100 ms) ratio %.2f\n", run,
                run / 100.0);

    QTemporaryDir dir;
    const QString book = makeBook(dir.path());
    TomewiseViewer* w = openOn(book);
    if (!w)
        return 1;
    // The median of timed runs (setup outside the clock); false when a run's check fails.
    auto timed = [](const char* what, double target, const std::function<void()>& setup,
                    const std::function<void()>& step, const std::function<QString()>& check) {
        std::vector<double> runs;
        for (int i = 0; i < kRuns; ++i) {
            setup();
            // The list laid out and shown, as it is when the user acts on it.
            QApplication::processEvents();
            QElapsedTimer t;
            t.start();
            step();
            QApplication::processEvents();
            runs.push_back(t.nsecsElapsed() / 1e6);
            const QString fault = check();
            if (!fault.isEmpty()) {
                std::fprintf(stderr, "%s\n", qPrintable(fault));
                return false;
            }
        }
        report(what, runs, target);
        return true;
    };
    auto selected = [&w](const QString& name, const char* fault) {
        return [&w, name, fault] {
            const int sel = w->HelpList->ListIndex();
            return sel >= 0 && w->HelpList->List(sel) == name ? QString() : QString(fault);
        };
    };
    const auto nothing = [] {};

    if (!timed(
            "contents reveal of the last page of 2,000", 50, nothing, [&] { w->ListTOC(book + "/pages/p1999.htm"); },
            selected("Page 1999", "the last page was not revealed")))
        return 1;
    w->close();

    const QString deep = makeBook(dir.path(), "deep", deepContents(), "pages/bottom.htm");
    if (!(w = openOn(deep)) || !timed(
                                   "reveal of a page 64 levels deep, 50 pages beside each chapter", 100, nothing,
                                   [&] { w->ListTOC(deep + "/pages/bottom.htm"); },
                                   selected("Bottom", "the page 64 levels deep was not revealed")))
        return 1;
    w->close();

    // Every chapter opened, then closed, each from the top-level rows alone.
    for (const int chapters : {2000, 5000}) {
        const QString wide =
            makeBook(dir.path(), QString("wide%1").arg(chapters), wideContents(chapters), "pages/p0.htm");
        const int allRows = chapters * 6;
        auto rowsListed = [&w](int want) {
            return [&w, want] {
                return w->HelpList->ListCount() == want
                           ? QString()
                           : QString("%1 rows listed, not %2").arg(w->HelpList->ListCount()).arg(want);
            };
        };
        const double target = chapters / 20.0;
        const QByteArray expand = QString("Expand All on %L1 chapters of 5 pages").arg(chapters).toUtf8();
        if (!(w = openOn(wide)) || !timed(
                                       expand.constData(), target, [&] { w->ListTOC(wide); },
                                       [&] { w->setAllChapters(true); }, rowsListed(allRows)))
            return 1;
        if (chapters == 5000) {
            const QByteArray collapse = QString("Collapse All on %L1 chapters of 5 pages").arg(chapters).toUtf8();
            if (!timed(
                    collapse.constData(), target,
                    [&] {
                        w->ListTOC(wide);
                        w->setAllChapters(true);
                    },
                    [&] { w->setAllChapters(false); }, rowsListed(chapters)))
                return 1;
        }
        w->close();
    }
    return 0;
}
