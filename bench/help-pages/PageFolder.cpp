#include "bench/help-pages/PageFolder.h"

#include "help/engine/HelpRouting.h"
#include "help/engine/HelpSplitter.h"
#include "help/engine/PageReader.h"
#include "help/viewer/HtmlView.h"
#include "help/viewer/TomewiseViewer.h"
#include "tests/help/viewer/OrdinaryPages.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace helppages {

namespace {

// A refused page Qt lays out in less than this is one the view should have
// shown; a shown page whose layout in the view takes more kept the window
// from answering. Between the two is the check's limit with its own noise.
constexpr double kRefusedUnderMs = 800;
constexpr double kShownOverMs = 1200;
// Runs of a page whose verdict sits near its bound: the least counts.
constexpr int kNearLimitRuns = 3;

// The view's own answer to every resource a page asks for: read from the
// book's folder within the page's budget, or a blank one; never the disk
// outside the folder.
class AnsweringView : public HtmlView {
public:
    QVariant answer(int type, const QUrl& name) { return loadResource(type, name); }
};

// A document laid out as the view lays out its own: the view's font, and
// each resource as the view answers it.
class ViewAnsweredDocument : public QTextDocument {
public:
    explicit ViewAnsweredDocument(AnsweringView& view) : m_view(view)
    {
        setDefaultFont(view.document()->defaultFont());
    }

protected:
    QVariant loadResource(int type, const QUrl& name) override { return m_view.answer(type, name); }

private:
    AnsweringView& m_view;
};

// What the child found out, one line each as soon as it knows it, so that a
// child stopped in Qt's layout has still told the view's verdict.
void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

int narrowestViewWidth()
{
    const int window = TomewiseViewer::kMinWidth;
    return help::splitPlacement(*help::dragSplit(window, window), window, 0).viewWidth;
}

struct PageResult {
    QString path;  // below the folder
    qint64 bytes = 0;
    QString unread;  // why the view would not read it; empty when it would
    bool answered = false;
    bool checked = false;  // the checked road, not the quick one
    double checkCpuMs = 0;
    double checkWallMs = 0;
    bool shown = false;
    QString refusal;
    double untilShownMs = 0;  // wall time from the load to the page shown
    double viewCpuMs = 0;     // the view's own CPU for it: measure, display and full layout
    bool laidOut = false;     // Qt's own layout of a refused page, without a limit
    double qtMs = 0;
    bool stopped = false;
    bool crashed = false;

    bool refused() const { return answered && !shown; }
    QString fault() const
    {
        if (!unread.isEmpty())
            return QString();
        if (!answered)
            return crashed ? QStringLiteral("the view failed before it answered")
                           : QStringLiteral("the view gave no answer");
        if (refused() && laidOut && qtMs < kRefusedUnderMs)
            return QStringLiteral("refused, Qt under %1 s").arg(kRefusedUnderMs / 1000);
        if (shown && viewCpuMs > kShownOverMs)
            return QStringLiteral("shown, the view over %1 s").arg(kShownOverMs / 1000);
        return QString();
    }
};

PageResult runChild(const QString& folder, const QString& file, int pageSeconds)
{
    PageResult r;
    r.path = QDir(folder).relativeFilePath(file);
    r.bytes = QFileInfo(file).size();
    QProcess child;
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--lay-out"), folder, file});
    if (!child.waitForStarted()) {
        r.crashed = true;
        return r;
    }
    if (!child.waitForFinished(pageSeconds * 1000)) {
        child.kill();
        child.waitForFinished(-1);
        r.stopped = true;
    } else if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        r.crashed = true;
    }
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n');
    for (const QString& line : lines) {
        const QString rest = line.section(u' ', 1);
        const auto number = [&](int i) { return rest.section(u' ', i, i).toDouble(); };
        if (line.startsWith(QLatin1String("unread "))) {
            r.unread = rest;
        } else if (line.startsWith(QLatin1String("check "))) {
            r.checked = true;
            r.checkCpuMs = number(0);
            r.checkWallMs = number(1);
        } else if (line.startsWith(QLatin1String("shown "))) {
            r.answered = r.shown = true;
            r.untilShownMs = number(0);
            r.viewCpuMs = number(1);
        } else if (line.startsWith(QLatin1String("refused "))) {
            r.answered = true;
            r.untilShownMs = number(0);
            r.viewCpuMs = number(1);
            r.refusal = rest.section(u' ', 2);
        } else if (line.startsWith(QLatin1String("qt "))) {
            r.laidOut = true;
            r.qtMs = number(0);
        }
    }
    return r;
}

QString describe(const PageResult& r, int pageSeconds)
{
    const QString fault = r.fault();
    const QString verdict = !r.unread.isEmpty() ? QStringLiteral("unread")
                            : !r.answered       ? QStringLiteral("no answer")
                            : r.shown           ? QStringLiteral("shown")
                                                : QStringLiteral("refused");
    const QString road = !r.answered ? QString() : r.checked ? QStringLiteral("checked") : QStringLiteral("quick");
    const QString check = r.checked ? QStringLiteral("check %1 s cpu %2 s")
                                          .arg(r.checkWallMs / 1000, 5, 'f', 2)
                                          .arg(r.checkCpuMs / 1000, 5, 'f', 2)
                                    : QString();
    QString after;
    if (r.answered)
        after = QStringLiteral("%1 after %2 s, view %3 s")
                    .arg(r.shown ? "shown" : "box")
                    .arg(r.untilShownMs / 1000, 5, 'f', 2)
                    .arg(r.viewCpuMs / 1000, 5, 'f', 2);
    QString qt;
    if (r.laidOut)
        qt = QStringLiteral("Qt %1 s").arg(r.qtMs / 1000, 6, 'f', 3);
    else if (r.refused() && r.stopped)
        qt = QStringLiteral("Qt > %1 s").arg(pageSeconds);
    else if (r.refused() && r.crashed)
        qt = QStringLiteral("Qt crashed");
    QString line = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 KB  %8")
                       .arg(QChar(fault.isEmpty() ? u' ' : u'!'))
                       .arg(verdict.leftJustified(9), road.leftJustified(7), check.leftJustified(26),
                            after.leftJustified(34), qt.leftJustified(11))
                       .arg(double(r.bytes) / 1024, 8, 'f', 1)
                       .arg(r.path);
    if (!r.unread.isEmpty())
        line += ": " + r.unread;
    else if (r.refused())
        line += ": " + r.refusal;
    if (!fault.isEmpty())
        line += "  [" + fault + "]";
    return line;
}

double loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readLine().split(' ').value(0).toDouble() : 0;
}

}  // namespace

int layOutPage(const QString& folder, const QString& file)
{
    // Read as the view's LoadPage reads a page of the book: inside the
    // folder only, whole, as UTF-8; the view itself then decides.
    const help::ResolvedPath checked = help::checkInsideFolder(folder, file);
    if (checked.status != help::ResolvedPath::Status::Ok) {
        say(checked.status == help::ResolvedPath::Status::Refused ? "unread it lies outside the folder"
                                                                  : "unread it was not found");
        return 0;
    }
    const help::HelpFile read = help::readHelpFile(folder, checked.path);
    if (read.status != platform::ConfinedStatus::Ok) {
        say(QStringLiteral("unread the view could not read it (larger than %1 MB, or not a plain file)")
                .arg(help::kMaxHelpFileBytes >> 20));
        return 0;
    }

    // The view at its narrowest, where the check lays pages out.
    AnsweringView view;
    view.setHelpFolder(folder);
    view.setNarrowestWidth(narrowestViewWidth());
    view.resize(narrowestViewWidth(), 370);
    view.setVisible(true);
    QString refusal;
    QObject::connect(&view, &HtmlView::error, [&](int, const QString& message) { refusal = message; });
    bool ended = false;
    QObject::connect(&view, &HtmlView::documentComplete, [&] { ended = true; });
    // The view's own CPU from the click to the page laid out in full:
    // while the check runs it only waits, which costs it none.
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = pagemeasuretest::threadCpuMs();
    view.LoadPage(checked.path);
    if (!ended) {
        QEventLoop loop;
        QObject::connect(&view, &HtmlView::documentComplete, &loop, &QEventLoop::quit);
        loop.exec();
    }
    view.document()->documentLayout()->documentSize();
    const double viewCpu = pagemeasuretest::threadCpuMs() - cpuStart;
    const double untilShown = double(clock.nsecsElapsed()) / 1e6;
    if (view.checksStarted() > 0) {
        const help::PageLayoutCheck::Finding check = view.lastCheck();
        say(QStringLiteral("check %1 %2").arg(check.cpuMs, 0, 'f', 1).arg(check.wallMs, 0, 'f', 1));
    }
    if (view.shown(checked.path)) {
        say(QStringLiteral("shown %1 %2").arg(untilShown, 0, 'f', 1).arg(viewCpu, 0, 'f', 1));
        return 0;
    }
    say(QStringLiteral("refused %1 %2 %3").arg(untilShown, 0, 'f', 1).arg(viewCpu, 0, 'f', 1).arg(refusal));

    // Qt's own layout of the refused page, without a limit, as the check
    // lays it out: the view's resources, font and narrowest width.
    AnsweringView answering;
    answering.setHelpFolder(folder);
    answering.document()->setBaseUrl(QUrl::fromLocalFile(checked.path));
    ViewAnsweredDocument doc(answering);
    doc.setBaseUrl(QUrl::fromLocalFile(checked.path));
    doc.setTextWidth(view.checkedTextWidth());
    const QString html = QString::fromUtf8(read.bytes);
    const double start = pagemeasuretest::threadCpuMs();
    if (help::fileKind(checked.path) == help::FileKind::Page)
        doc.setHtml(html);
    else
        doc.setPlainText(html);
    doc.documentLayout()->documentSize();
    say(QStringLiteral("qt %1").arg(pagemeasuretest::threadCpuMs() - start, 0, 'f', 1));
    return 0;
}

int measureFolder(const QString& folder, int pageSeconds, int jobs)
{
    const QString root = QDir(folder).absolutePath();
    std::vector<QString> files;
    // Like find: folders reached through a link are not entered.
    QDirIterator it(root, {QStringLiteral("*.html"), QStringLiteral("*.htm")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.push_back(it.next());
    std::sort(files.begin(), files.end());
    std::printf(
        "%zu pages under %s, each opened in the view at its narrowest (%d pixels), the pages it can't prove cheap "
        "checked by Qt in the helper; a refused page then laid out by Qt without a limit (CPU time; stopped past "
        "%d s); %d at a time\n",
        files.size(), qPrintable(root), narrowestViewWidth(), pageSeconds, jobs);
    std::fflush(stdout);

    std::vector<PageResult> results(files.size());
    std::atomic<size_t> next{0};
    std::mutex printing;
    const auto work = [&] {
        for (size_t i = next++; i < files.size(); i = next++) {
            PageResult r = runChild(root, files[i], pageSeconds);
            // A busy machine slows Qt, never speeds it: near a bound the least of a few runs is what it costs.
            const auto near = [](const PageResult& p) {
                return (p.refused() && p.laidOut && p.qtMs < kRefusedUnderMs * 2) ||
                       (p.shown && p.viewCpuMs > kShownOverMs / 2);
            };
            for (int again = 0; again < kNearLimitRuns - 1 && near(r); ++again) {
                const PageResult other = runChild(root, files[i], pageSeconds);
                if (other.answered && (other.shown != r.shown || other.viewCpuMs < r.viewCpuMs))
                    r = other.shown == r.shown ? other : (other.fault().isEmpty() ? other : r);
            }
            results[i] = r;
            const std::lock_guard<std::mutex> lock(printing);
            std::printf("%s\n", qPrintable(describe(r, pageSeconds)));
            std::fflush(stdout);
        }
    };
    std::vector<std::thread> threads;
    for (int j = 0; j < std::max(1, jobs); ++j)
        threads.emplace_back(work);
    for (std::thread& t : threads)
        t.join();

    int shown = 0, refused = 0, unread = 0, checked = 0;
    std::vector<const PageResult*> faults;
    const PageResult* slowestView = nullptr;
    const PageResult* slowestCheck = nullptr;
    const PageResult* slowestShown = nullptr;
    for (const PageResult& r : results) {
        shown += r.shown;
        refused += r.refused();
        unread += !r.unread.isEmpty();
        checked += r.checked;
        if (!r.fault().isEmpty())
            faults.push_back(&r);
        if (r.shown && (!slowestView || r.viewCpuMs > slowestView->viewCpuMs))
            slowestView = &r;
        if (r.shown && (!slowestShown || r.untilShownMs > slowestShown->untilShownMs))
            slowestShown = &r;
        if (r.checked && (!slowestCheck || r.checkWallMs > slowestCheck->checkWallMs))
            slowestCheck = &r;
    }
    std::printf("\n%zu pages: %d shown, %d refused, %d not read by the view; %d checked, %zu by the quick road\n",
                results.size(), shown, refused, unread, checked, results.size() - size_t(checked) - size_t(unread));
    if (slowestView)
        std::printf("slowest shown page in the view: %.2f s CPU (%s)\n", slowestView->viewCpuMs / 1000,
                    qPrintable(slowestView->path));
    if (slowestShown)
        std::printf("longest until shown: %.2f s (%s)\n", slowestShown->untilShownMs / 1000,
                    qPrintable(slowestShown->path));
    if (slowestCheck)
        std::printf("longest check: %.2f s (%s)\n", slowestCheck->checkWallMs / 1000, qPrintable(slowestCheck->path));
    std::printf("load average at the end: %.1f\n", loadAverage());
    std::printf(
        "%zu pages the view gets wrong (a refused page Qt lays out in under %.1f s, a shown one whose layout in "
        "the view takes over %.1f s)%s\n",
        faults.size(), kRefusedUnderMs / 1000, kShownOverMs / 1000, faults.empty() ? "" : ":");
    for (const PageResult* r : faults)
        std::printf("%s\n", qPrintable(describe(*r, pageSeconds)));
    return faults.empty() ? 0 : 1;
}

}  // namespace helppages
