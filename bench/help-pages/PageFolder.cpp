#include "bench/help-pages/PageFolder.h"

#include "help/engine/HelpRouting.h"
#include "help/engine/PageReader.h"
#include "help/viewer/HtmlView.h"
#include "help/viewer/PageMeasure.h"
#include "tests/help/viewer/OrdinaryPages.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace helppages {

namespace {

constexpr double kQtLimitMs = 1000;
// Runs of a page whose layout took between half and twice the limit.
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
// child stopped in Qt's layout has still told the measure's verdict.
void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

struct PageResult {
    QString path;  // below the folder
    qint64 bytes = 0;
    QString unread;  // why the view would not read it; empty when it would
    bool measured = false;
    double measureMs = 0;
    QString refusal;
    bool laidOut = false;
    double qtMs = 0;  // CPU
    double height = 0;
    bool stopped = false;  // past the seconds allowed
    bool crashed = false;

    bool refused() const { return measured && !refusal.isEmpty(); }
    bool shown() const { return measured && refusal.isEmpty(); }
    // What the view gets wrong: a refused page Qt lays out quickly, a shown
    // one it takes long over, or no answer from the measure.
    QString fault(int pageSeconds) const
    {
        if (!unread.isEmpty())
            return QString();
        if (!measured)
            return crashed ? QStringLiteral("the child process failed before the measure answered")
                           : QStringLiteral("the measure gave no answer in %1 s").arg(pageSeconds);
        if (refused() && laidOut && qtMs < kQtLimitMs)
            return QStringLiteral("refused, Qt under 1 s");
        if (shown() && (stopped || crashed || (laidOut && qtMs >= kQtLimitMs)))
            return crashed ? QStringLiteral("shown, Qt crashed") : QStringLiteral("shown, Qt 1 s or more");
        return QString();
    }
};

PageResult runChild(const QString& folder, const QString& file, int pageSeconds)
{
    PageResult r;
    r.path = QDir(folder).relativeFilePath(file);
    r.bytes = QFileInfo(file).size();
    QProcess child;
    // Qt's warnings about a page are many and of no use here; unread they
    // would fill the pipe and stop the child.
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
        if (line.startsWith(QLatin1String("unread "))) {
            r.unread = rest;
        } else if (line.startsWith(QLatin1String("measure "))) {
            r.measured = true;
            r.measureMs = rest.section(u' ', 0, 0).toDouble();
            r.refusal = rest.section(u' ', 1);
        } else if (line.startsWith(QLatin1String("qt "))) {
            r.laidOut = true;
            r.qtMs = rest.section(u' ', 0, 0).toDouble();
            r.height = rest.section(u' ', 1, 1).toDouble();
        }
    }
    return r;
}

QString qtFigures(const PageResult& r, int pageSeconds)
{
    QString figures;
    if (r.laidOut)
        figures = QStringLiteral("Qt %1 s %2 px").arg(r.qtMs / 1000, 6, 'f', 3).arg(r.height, 9, 'f', 0);
    else if (r.stopped && r.measured)
        figures = QStringLiteral("Qt > %1 s").arg(pageSeconds);
    else if (r.crashed && r.measured)
        figures = QStringLiteral("Qt crashed");
    return figures.leftJustified(29);
}

QString describe(const PageResult& r, int pageSeconds)
{
    const QString fault = r.fault(pageSeconds);
    const QString verdict = !r.unread.isEmpty() ? QStringLiteral("unread")
                            : !r.measured       ? QStringLiteral("no answer")
                            : r.refused()       ? QStringLiteral("refused")
                                                : QStringLiteral("shown");
    const QString measure = r.measured ? QStringLiteral("measure %1 ms").arg(r.measureMs, 5, 'f', 0) : QString();
    QString line = QStringLiteral("%1 %2 %3  %4  %5 KB  %6")
                       .arg(QChar(fault.isEmpty() ? u' ' : u'!'))
                       .arg(verdict.leftJustified(9), qtFigures(r, pageSeconds), measure.leftJustified(16))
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

}  // namespace

int layOutPage(const QString& folder, const QString& file)
{
    // Read as the view's LoadPage reads a page of the book: inside the
    // folder only, whole, as UTF-8.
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
    const QString html = QString::fromUtf8(read.bytes);
    const double measureStart = pagemeasuretest::threadCpuMs();
    const help::PageMeasure m = help::measurePage(html);
    say(QStringLiteral("measure %1 %2")
            .arg(pagemeasuretest::threadCpuMs() - measureStart, 0, 'f', 1)
            .arg(QString(m.refusal).replace(u'\n', u' ')));

    AnsweringView view;
    view.setHelpFolder(folder);
    view.document()->setBaseUrl(QUrl::fromLocalFile(checked.path));
    ViewAnsweredDocument doc(view);
    doc.setBaseUrl(QUrl::fromLocalFile(checked.path));
    doc.setTextWidth(help::kMeasureWidth);
    const double start = pagemeasuretest::threadCpuMs();
    doc.setHtml(html);
    const double height = doc.documentLayout()->documentSize().height();
    say(QStringLiteral("qt %1 %2").arg(pagemeasuretest::threadCpuMs() - start, 0, 'f', 1).arg(height, 0, 'f', 0));
    return 0;
}

int measureFolder(const QString& folder, int pageSeconds)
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
        "%zu pages under %s, each read and measured as the view would, then laid out by Qt at %d pixels "
        "(CPU time; stopped past %d s)\n",
        files.size(), qPrintable(root), help::kMeasureWidth, pageSeconds);
    std::fflush(stdout);

    std::vector<PageResult> results;
    for (const QString& file : files) {
        PageResult r = runChild(root, file, pageSeconds);
        // A busy machine slows Qt's layout, never speeds it: near the limit
        // the least of a few runs is what it costs.
        for (int again = 0;
             again < kNearLimitRuns - 1 && r.laidOut && r.qtMs >= kQtLimitMs / 2 && r.qtMs < kQtLimitMs * 2; ++again) {
            const PageResult next = runChild(root, file, pageSeconds);
            if (next.laidOut && next.qtMs < r.qtMs)
                r = next;
        }
        results.push_back(r);
        std::printf("%s\n", qPrintable(describe(results.back(), pageSeconds)));
        std::fflush(stdout);
    }

    int shown = 0, refused = 0, unread = 0, stopped = 0;
    std::vector<const PageResult*> faults;
    const PageResult* slowestMeasure = nullptr;
    for (const PageResult& r : results) {
        shown += r.shown();
        refused += r.refused();
        unread += !r.unread.isEmpty();
        stopped += r.stopped && r.measured;
        if (!r.fault(pageSeconds).isEmpty())
            faults.push_back(&r);
        if (r.measured && (!slowestMeasure || r.measureMs > slowestMeasure->measureMs))
            slowestMeasure = &r;
    }
    std::printf("\n%zu pages: %d shown, %d refused, %d not read by the view; Qt past %d s on %d\n", results.size(),
                shown, refused, unread, pageSeconds, stopped);
    if (slowestMeasure)
        std::printf("slowest measure: %.0f ms (%s)\n", slowestMeasure->measureMs, qPrintable(slowestMeasure->path));
    std::stable_sort(faults.begin(), faults.end(),
                     [](const PageResult* a, const PageResult* b) { return a->refusal < b->refusal; });
    std::printf(
        "%zu pages the view gets wrong (a refused page Qt lays out in under 1 s, a shown one it takes 1 s or "
        "more over)%s\n",
        faults.size(), faults.empty() ? "" : ":");
    for (const PageResult* r : faults)
        std::printf("%s\n", qPrintable(describe(*r, pageSeconds)));
    return faults.empty() ? 0 : 1;
}

}  // namespace helppages
