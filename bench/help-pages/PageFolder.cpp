/*
 * Opens the HTML pages under a folder in the help view and compares each verdict, shown or
 * refused, with what laying out the page really costs. measureFolder starts this same program
 * again several times, and each child runs measurePart on its share of the pages. A refused page
 * goes to one more child, layOutPage, which times Qt without a limit. If asked, the costliest
 * shown pages are then resized by sweepWidths, one child after another. Children answer only in
 * lines on standard output ("R", "W" and "qt "), so each writer and its reader must change
 * together.
 */
#include "bench/help-pages/PageFolder.h"

#include "help/check/ResourceValue.h"
#include "help/engine/HelpRouting.h"
#include "help/engine/HelpSplitter.h"
#include "help/engine/PageReader.h"
#include "help/viewer/HtmlView.h"
#include "help/viewer/TomewiseViewer.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include <time.h>

namespace helppages {

namespace {

// A refused page Qt lays out in less than this is one the view should have
// shown; a shown page whose layout in the view takes more kept the window
// from answering. Between the two is the check's limit with its own noise.
constexpr double kRefusedUnderMs = 800;
constexpr double kShownOverMs = 1200;
// The longest a resize may leave the window without an answer.
constexpr double kResizePauseMs = 1500;
// Opens of a page whose verdict sits near its bound: the best counts.
constexpr int kNearLimitRuns = 3;
// The pages of a folder resized through every width.
constexpr int kSweptPages = 5;
// Pixels of text: the sweep goes from the narrowest pane up to this width at most, kWidthStep at a
// time.
constexpr int kWidestText = 1600;
constexpr int kWidthStep = 8;

// CPU time of the calling thread alone, so time spent waiting in an event loop, or used by other
// processes, does not count. Only differences between two calls mean anything.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Flushed line by line because a child's standard output is a pipe: without it the parent would
// see the results only when the buffer fills or the child ends.
void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// The first field of /proc/loadavg is the average over the last minute; 0 stands for a file that
// could not be opened.
double loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readLine().split(' ').value(0).toDouble() : 0;
}

std::vector<QString> pagesUnder(const QString& root)
{
    std::vector<QString> files;
    // Like find: folders reached through a link are not entered.
    QDirIterator it(root, {QStringLiteral("*.html"), QStringLiteral("*.htm")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.push_back(it.next());
    // The order matters beyond looks: each child lists the folder for itself and takes its pages
    // by index, so all of them must see the same sequence or pages would be measured twice or left
    // out.
    std::sort(files.begin(), files.end());
    return files;
}

// The view's text width in the window at its narrowest, and in its usual size.
int narrowestTextWidth()
{
    // Computed from the window's smallest width, not measured: the view's part of the split, less
    // its frame and a vertical scroll bar. The probe is never shown, so the bar's width comes from
    // its size hint.
    const int window = TomewiseViewer::kMinWidth;
    HtmlView probe;
    const int frame = probe.width() - probe.contentsRect().width();
    return help::splitPlacement(*help::dragSplit(window, window), window, 0).viewWidth - frame -
           probe.verticalScrollBar()->sizeHint().width();
}

int usualTextWidth()
{
    // Measured on a real window, opened for a moment; the events are processed before the viewport
    // is read, so that the layout has been applied.
    TomewiseViewer window;
    window.setFrame(0, 0, 950, 400);
    window.show();
    QCoreApplication::processEvents();
    const int width = window.HelpView->viewport()->width();
    window.close();
    return width;
}

void resizeTextTo(HtmlView& view, int width)
{
    // Adds whatever now lies between the view's edge and its viewport, such as the frame and a
    // visible scroll bar. With a view of 700 and a viewport of 680, asking for 600 resizes the
    // view to 620.
    view.resize(width + view.width() - view.viewport()->width(), view.height());
}

// A view of the book in folder, shown at the window's usual text width with
// its check warm, as the help window opens it.
void openAsTheWindowDoes(HtmlView& view, const QString& folder)
{
    view.setHelpFolder(folder);
    // Shown before it is resized: a hidden widget gets its resize event only when it is shown, and
    // resizeTextTo needs the viewport's real width.
    view.show();
    resizeTextTo(view, usualTextWidth());
    view.warmCheck();
}

// The longest the event loop went between two turns since reset().
class PauseProbe {
public:
    PauseProbe()
    {
        // The timer runs on the same event loop as the view, so it cannot fire while the view is
        // busy, and the gap between two ticks is the pause. An idle loop therefore still reads
        // about 5 ms.
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, double(m_since.nsecsElapsed()) / 1e6);
            m_since.restart();
        });
        m_timer.start();
        m_since.start();
    }
    void reset()
    {
        m_longest = 0;
        m_since.restart();
    }
    // Includes the gap still open, since work that blocked the loop may have ended just now,
    // before the timer had a chance to record it.
    double longestMs() const { return std::max(m_longest, double(m_since.nsecsElapsed()) / 1e6); }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    double m_longest = 0;
};

// What one opening of a page gave. Without an answer all the other fields keep their defaults, and
// the two check times are filled only when the opening started a check.
struct Opened {
    bool answered = false;
    bool shown = false;
    bool checked = false;
    double checkCpuMs = 0;
    double checkWallMs = 0;
    // Wall time from the click to the end of the full layout; for a refused page, to the answer.
    double untilShownMs = 0;
    double viewCpuMs = 0;  // the view's own CPU: answering the check, the display and the full layout
    double pauseMs = 0;    // the longest the view went without answering
    QString refusal;
};

// Opens the page in the view as a click does and waits for the answer; a
// shown page is then laid out in full, as scrolling through it would.
Opened open(HtmlView& view, PauseProbe& probe, const QString& file)
{
    Opened o;
    QString refusal;
    bool ended = false;
    QEventLoop loop;
    const auto complete = QObject::connect(&view, &HtmlView::documentComplete, [&] {
        ended = true;
        loop.quit();
    });
    const auto box = QObject::connect(&view, &HtmlView::error, [&](int, const QString& m) { refusal = m; });
    // Compared with the count after the answer, this tells whether this opening started a check;
    // otherwise lastCheck() would give the times of an earlier page.
    const int checks = view.checksStarted();
    QElapsedTimer clock;
    clock.start();
    const double cpu = threadCpuMs();
    probe.reset();
    view.LoadPage(file);
    // LoadPage may complete before it returns. A quit() sent before exec() has no effect, so
    // entering the loop then would wait out the whole 120 seconds.
    if (!ended) {
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // The view outlives this call while both handlers refer to its local variables, so neither may
    // stay connected.
    QObject::disconnect(complete);
    QObject::disconnect(box);
    if (!ended)
        return o;
    o.answered = true;
    // An answer is not yet a display: a page that completed without being shown counts as refused.
    o.shown = view.shown(file);
    const QElapsedTimer layout = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // Qt lays out a long document piece by piece; asking for its size forces the rest to be done
    // now. Only the time it takes is of interest, not the size.
    if (o.shown)
        (void)view.document()->documentLayout()->documentSize();
    o.pauseMs = std::max(probe.longestMs(), double(layout.nsecsElapsed()) / 1e6);
    o.viewCpuMs = threadCpuMs() - cpu;
    o.untilShownMs = double(clock.nsecsElapsed()) / 1e6;
    o.checked = view.checksStarted() > checks;
    if (o.checked) {
        o.checkCpuMs = view.lastCheck().cpuMs;
        o.checkWallMs = view.lastCheck().wallMs;
    }
    o.refusal = refusal;
    return o;
}

// Qt's own layout of a page without a limit, in a child stopped past the
// seconds given: its milliseconds of CPU, or -1 when stopped, -2 when it failed.
double qtLayoutMs(const QString& folder, const QString& file, int pageSeconds)
{
    // A separate process, because a layout under way cannot be interrupted from within its own
    // thread, whereas a child can be killed.
    QProcess child;
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--lay-out"), folder, file});
    if (!child.waitForStarted())
        return -2;
    if (!child.waitForFinished(pageSeconds * 1000)) {
        child.kill();
        // kill() only asks for the end, so the child is waited for before its QProcess is
        // destroyed.
        child.waitForFinished(-1);
        return -1;
    }
    const QString out = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    // layOutPage prints one line such as "qt 812.4", from which 812.4 is returned. Any other
    // output, or a crash, counts as failed; so does a file it could not read, for which it prints
    // nothing.
    if (child.exitStatus() != QProcess::NormalExit || !out.startsWith(QLatin1String("qt ")))
        return -2;
    return out.mid(3).toDouble();
}

// One page's line in the report. It crosses from the child to the parent through encodeResult and
// decodeResult, so a new field must be added to both.
struct PageResult {
    QString path;  // below the folder
    qint64 bytes = 0;
    QString unread;  // why the view would not read it; empty when it would
    Opened opened;
    double qtMs = -3;  // Qt's own layout of a refused page: -1 stopped, -2 failed, -3 not laid out

    // A page without an answer is neither shown nor refused.
    bool refused() const { return opened.answered && !opened.shown; }
    // Why the verdict counts as wrong, or empty when it does not. A page refused that Qt lays out
    // in 500 ms is a fault, one at 900 ms is not; a page shown at 1300 ms of the view's CPU is a
    // fault, one at 1100 ms is not. A layout that was stopped or failed has a negative qtMs and
    // never makes a refusal a fault.
    QString fault() const
    {
        if (!unread.isEmpty())
            return QString();
        if (!opened.answered)
            return QStringLiteral("the view gave no answer");
        if (refused() && qtMs >= 0 && qtMs < kRefusedUnderMs)
            return QStringLiteral("refused, Qt under %1 s").arg(kRefusedUnderMs / 1000);
        if (opened.shown && opened.viewCpuMs > kShownOverMs)
            return QStringLiteral("shown, the view over %1 s").arg(kShownOverMs / 1000);
        return QString();
    }
};

// One page a line between the processes, fields apart by tabs.
QString encodeResult(const PageResult& r)
{
    const Opened& o = r.opened;
    // decodeResult reads these 14 fields by position and rejects a line with any other number of
    // them.
    QStringList f{QStringLiteral("R"),
                  r.path,
                  QString::number(r.bytes),
                  r.unread,
                  QString::number(int(o.answered)),
                  QString::number(int(o.shown)),
                  QString::number(int(o.checked)),
                  QString::number(o.checkCpuMs, 'f', 1),
                  QString::number(o.checkWallMs, 'f', 1),
                  QString::number(o.untilShownMs, 'f', 1),
                  QString::number(o.viewCpuMs, 'f', 1),
                  QString::number(o.pauseMs, 'f', 1),
                  QString::number(r.qtMs, 'f', 1),
                  o.refusal};
    // A tab or line break inside a path or message would shift the fields or split the line, so
    // each becomes a space.
    for (QString& s : f)
        s.replace(u'\t', u' ').replace(u'\n', u' ');
    return f.join(u'\t');
}

std::optional<PageResult> decodeResult(const QString& line)
{
    const QStringList f = line.split(u'\t');
    // Anything else a child may print on its standard output is passed over here and not taken for
    // a page.
    if (f.size() != 14 || f[0] != QLatin1String("R"))
        return std::nullopt;
    PageResult r;
    r.path = f[1];
    r.bytes = f[2].toLongLong();
    r.unread = f[3];
    r.opened.answered = f[4] == QLatin1String("1");
    r.opened.shown = f[5] == QLatin1String("1");
    r.opened.checked = f[6] == QLatin1String("1");
    r.opened.checkCpuMs = f[7].toDouble();
    r.opened.checkWallMs = f[8].toDouble();
    r.opened.untilShownMs = f[9].toDouble();
    r.opened.viewCpuMs = f[10].toDouble();
    r.opened.pauseMs = f[11].toDouble();
    r.qtMs = f[12].toDouble();
    r.opened.refusal = f[13];
    return r;
}

QString describe(const PageResult& r, int pageSeconds)
{
    const QString fault = r.fault();
    const Opened& o = r.opened;
    const QString verdict = !r.unread.isEmpty() ? QStringLiteral("unread")
                            : !o.answered       ? QStringLiteral("no answer")
                            : o.shown           ? QStringLiteral("shown")
                                                : QStringLiteral("refused");
    const QString check = o.checked ? QStringLiteral("check %1 s cpu %2 s")
                                          .arg(o.checkWallMs / 1000, 5, 'f', 2)
                                          .arg(o.checkCpuMs / 1000, 5, 'f', 2)
                                    : QString();
    QString after;
    if (o.answered)
        after = QStringLiteral("%1 after %2 s, view %3 s")
                    .arg(o.shown ? "shown" : "box")
                    .arg(o.untilShownMs / 1000, 5, 'f', 2)
                    .arg(o.viewCpuMs / 1000, 5, 'f', 2);
    QString qt;
    // A qtMs of -3, a page never laid out by Qt alone, leaves this column blank.
    if (r.qtMs >= 0)
        qt = QStringLiteral("Qt %1 s").arg(r.qtMs / 1000, 6, 'f', 3);
    else if (r.qtMs == -1)
        qt = QStringLiteral("Qt > %1 s").arg(pageSeconds);
    else if (r.qtMs == -2)
        qt = QStringLiteral("Qt failed");
    // The path goes in with the last arg(), and the messages are appended afterwards, so a "%1"
    // inside any of them is not taken for a placeholder.
    QString line =
        QStringLiteral("%1 %2 %3 %4 %5 %6 KB  %7")
            .arg(QChar(fault.isEmpty() ? u' ' : u'!'))
            .arg(verdict.leftJustified(9), check.leftJustified(26), after.leftJustified(34), qt.leftJustified(11))
            .arg(double(r.bytes) / 1024, 8, 'f', 1)
            .arg(r.path);
    if (!r.unread.isEmpty())
        line += ": " + r.unread;
    else if (r.refused())
        line += ": " + o.refusal;
    if (!fault.isEmpty())
        line += "  [" + fault + "]";
    return line;
}

// Runs the children, printing what they say as they say it; their lines.
QStringList runChildren(const std::vector<QStringList>& arguments, const std::function<void(const QString&)>& each)
{
    QStringList lines;
    std::vector<std::unique_ptr<QProcess>> children;
    QEventLoop loop;
    int running = 0;
    for (const QStringList& args : arguments) {
        auto child = std::make_unique<QProcess>();
        QProcess* c = child.get();
        // One buffer for each child, as a read may stop in the middle of a line; the unfinished
        // end stays there until the rest arrives, and lines of different children never mix.
        auto buffer = std::make_shared<QByteArray>();
        c->setStandardErrorFile(QProcess::nullDevice());
        QObject::connect(c, &QProcess::readyReadStandardOutput, [c, buffer, &lines, &each] {
            *buffer += c->readAllStandardOutput();
            for (qsizetype n = buffer->indexOf('\n'); n >= 0; n = buffer->indexOf('\n')) {
                const QString line = QString::fromUtf8(buffer->left(n));
                buffer->remove(0, n + 1);
                lines << line;
                each(line);
            }
        });
        // The last child to finish ends the loop. The lines returned are thus in order of arrival,
        // not grouped by child.
        QObject::connect(c, &QProcess::finished, [&] {
            if (--running == 0)
                loop.quit();
        });
        ++running;
        c->start(QCoreApplication::applicationFilePath(), args);
        children.push_back(std::move(child));
    }
    if (running > 0)
        loop.exec();
    return lines;
}

}  // namespace

int layOutPage(const QString& folder, const QString& file)
{
    // As the check lays it out: the view's answers, font and usual width.
    HtmlView view;
    view.setHelpFolder(folder);
    const help::HelpFile read = help::readHelpFile(folder, file);
    // Ends with no "qt " line, which qtLayoutMs reports as failed.
    if (read.status != platform::ConfinedStatus::Ok)
        return 1;
    // Has the page's images and style sheets answered by the view's own gate, so that Qt lays out
    // what the view would have been given. m_use is one object for the whole document, handed to
    // each request.
    class Answered : public QTextDocument {
    public:
        explicit Answered(HtmlView& v) : m_view(v) {}

    protected:
        QVariant loadResource(int type, const QUrl& name) override
        {
            const help::check::Answer a = m_view.gate().answerResource(type, name, m_use);
            return help::check::resourceValue(type, a.given, a.data);
        }

    private:
        HtmlView& m_view;
        help::ResourceUse m_use;
    } doc(view);
    doc.setDefaultFont(view.font());
    // Set before the content, since relative names in the page are resolved against it.
    doc.setBaseUrl(QUrl::fromLocalFile(file));
    doc.setTextWidth(usualTextWidth());
    // Started only now, so that reading the file and opening the window that gives the usual width
    // are not counted as layout.
    const double start = threadCpuMs();
    if (help::fileKind(file) == help::FileKind::Page)
        doc.setHtml(QString::fromUtf8(read.bytes));
    else
        doc.setPlainText(QString::fromUtf8(read.bytes));
    (void)doc.documentLayout()->documentSize();
    say(QStringLiteral("qt %1").arg(threadCpuMs() - start, 0, 'f', 1));
    return 0;
}

int measurePart(const QString& folder, int part, int parts)
{
    // measureFolder passes the limit on through the environment; a variable that is missing, not a
    // number or not above zero gives the default.
    const int pageSeconds = qEnvironmentVariableIntValue("HELP_PAGES_SECONDS") > 0
                                ? qEnvironmentVariableIntValue("HELP_PAGES_SECONDS")
                                : kDefaultPageSeconds;
    const std::vector<QString> files = pagesUnder(folder);
    HtmlView view;
    openAsTheWindowDoes(view, folder);
    PauseProbe probe;
    // Every parts-th page, starting at this child's number: part 1 of 4 takes the pages at 1, 5, 9
    // and so on. Neighbours in a folder are spread over the children, and no page is taken twice.
    for (size_t i = size_t(part); i < files.size(); i += size_t(parts)) {
        PageResult r;
        r.path = QDir(folder).relativeFilePath(files[i]);
        r.bytes = QFileInfo(files[i]).size();
        // Read as the view reads a page of the book: inside the folder
        // only, whole; the view itself then decides.
        const help::ResolvedPath checked = help::checkInsideFolder(folder, files[i]);
        if (checked.status != help::ResolvedPath::Status::Ok ||
            help::readHelpFile(folder, checked.path).status != platform::ConfinedStatus::Ok) {
            r.unread = QStringLiteral(
                           "the view could not read it (outside the folder, larger than %1 MB, or not a "
                           "plain file)")
                           .arg(help::kMaxHelpFileBytes >> 20);
            // Reported all the same, so that the parent can count the page as unread.
            say(encodeResult(r));
            continue;
        }
        r.opened = open(view, probe, checked.path);
        // A busy machine slows Qt, never speeds it: a refusal is checked
        // again at the next click, and a slow display is measured again.
        for (int again = 1; again < kNearLimitRuns; ++again) {
            // Laid out by Qt at most once a page, however often the view refuses it, as this can
            // take the full limit.
            if (r.refused() && r.qtMs == -3)
                r.qtMs = qtLayoutMs(folder, checked.path, pageSeconds);
            // Only verdicts that noise could have turned are tried again: a refusal with Qt under
            // 1600 ms, or a display over 600 ms. A refusal at 3000 ms, or one whose layout was
            // stopped, stands after the first opening.
            const bool nearRefusal = r.refused() && r.qtMs >= 0 && r.qtMs < 2 * kRefusedUnderMs;
            const bool nearSlow = r.opened.shown && r.opened.viewCpuMs > kShownOverMs / 2;
            if (!nearRefusal && !nearSlow)
                break;
            const Opened other = open(view, probe, checked.path);
            // The best opening wins. One display replaces an earlier refusal, a later refusal
            // never undoes a display, and of several displays the lowest CPU time is kept: 1300 ms
            // and then 900 ms counts as 900, which is no fault.
            if (other.answered && (other.shown && !r.opened.shown))
                r.opened = other;
            else if (other.shown && r.opened.shown)
                r.opened.viewCpuMs = std::min(r.opened.viewCpuMs, other.viewCpuMs);
        }
        say(encodeResult(r));
    }
    return 0;
}

int sweepWidths(const QString& folder, const QString& file)
{
    HtmlView view;
    openAsTheWindowDoes(view, folder);
    PauseProbe probe;
    // A page near the limit may be refused in one open and shown in the next.
    Opened opened = open(view, probe, file);
    for (int again = 1; again < kNearLimitRuns && !opened.shown; ++again)
        opened = open(view, probe, file);
    if (!opened.shown) {
        // A longest pause of -1 tells measureFolder that the page was never shown, so there was
        // nothing to resize.
        say(QStringLiteral("W -1 0 0 0"));
        return 0;
    }
    int refused = 0, taken = 0, widths = 0;
    // Connected only after the page has been opened, so that just the layouts checked during the
    // sweep are counted.
    QObject::connect(&view, &HtmlView::layoutChecked, [&](bool ok) { (ok ? taken : refused) += 1; });
    double longest = 0;
    probe.reset();
    for (int w = narrowestTextWidth(); w <= kWidestText; w += kWidthStep) {
        resizeTextTo(view, w);
        ++widths;
        // Where the resizing stops a while, the check lays the page out there.
        QEventLoop settle;
        // Waits 20 ms beyond the view's own settle time, so that the resize counts as finished and
        // a check it calls for has had time to start.
        QTimer::singleShot(HtmlView::kResizeSettleMs + 20, &settle, &QEventLoop::quit);
        settle.exec();
        QElapsedTimer waited;
        waited.start();
        while (view.checkingLayout() && waited.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // Read after each width and then reset, so the result is the longest single pause at any
        // width, not a sum.
        longest = std::max(longest, probe.longestMs());
        probe.reset();
    }
    say(QStringLiteral("W %1 %2 %3 %4").arg(longest, 0, 'f', 1).arg(widths).arg(taken).arg(refused));
    return 0;
}

int measureFolder(const QString& folder, int pageSeconds, int jobs, bool widths)
{
    const QString root = QDir(folder).absolutePath();
    const std::vector<QString> files = pagesUnder(root);
    std::printf(
        "%zu pages under %s, each opened in the view at its usual width (%d pixels of text) through its warm check, "
        "%d views at a time; a refused page then laid out by Qt without a limit (CPU time; stopped past %d s)\n",
        files.size(), qPrintable(root), usualTextWidth(), jobs, pageSeconds);
    std::fflush(stdout);
    // Inherited by the children started below; it must be set before them, as measurePart reads it
    // once at its start.
    qputenv("HELP_PAGES_SECONDS", QByteArray::number(pageSeconds));
    std::vector<QStringList> parts;
    for (int j = 0; j < jobs; ++j)
        parts.push_back({QStringLiteral("--part"), root, QString::number(j), QString::number(jobs)});
    std::vector<PageResult> results;
    // Pages are printed as their results arrive, so with several children the order differs from
    // one run to the next.
    runChildren(parts, [&](const QString& line) {
        if (const std::optional<PageResult> r = decodeResult(line)) {
            results.push_back(*r);
            std::printf("%s\n", qPrintable(describe(*r, pageSeconds)));
            std::fflush(stdout);
        }
    });

    int shown = 0, refused = 0, unread = 0, answered = 0;
    // These and the pointers below point into results, which must not grow from here on; all
    // children have ended by now.
    std::vector<const PageResult*> faults;
    const PageResult* slowestView = nullptr;
    const PageResult* slowestCheck = nullptr;
    const PageResult* slowestShown = nullptr;
    std::vector<double> checkMs;
    for (const PageResult& r : results) {
        shown += r.opened.shown;
        refused += r.refused();
        unread += !r.unread.isEmpty();
        answered += r.opened.answered;
        if (!r.fault().isEmpty())
            faults.push_back(&r);
        if (r.opened.shown && (!slowestView || r.opened.viewCpuMs > slowestView->opened.viewCpuMs))
            slowestView = &r;
        if (r.opened.shown && (!slowestShown || r.opened.untilShownMs > slowestShown->opened.untilShownMs))
            slowestShown = &r;
        if (r.opened.checked && (!slowestCheck || r.opened.checkWallMs > slowestCheck->opened.checkWallMs))
            slowestCheck = &r;
        // Refused pages are left out: the median and percentile describe the wait before a page
        // that does appear.
        if (r.opened.checked && r.opened.shown)
            checkMs.push_back(r.opened.checkWallMs);
    }
    // The figures below are picked by index from the sorted times: of 10 values, those at 5 and 9.
    // Both indexes stay in range for any list that is not empty.
    std::sort(checkMs.begin(), checkMs.end());
    // Unread pages were never opened and so never answered; taking both counts off leaves the
    // pages that got no answer. Of 100 pages with 3 unread and 96 answered, 1 remains.
    std::printf("\n%zu pages: %d shown, %d refused, %d not read by the view, %zu without an answer\n", results.size(),
                shown, refused, unread, results.size() - size_t(unread) - size_t(answered));
    if (!checkMs.empty())
        std::printf("check of a shown page: median %.0f ms, 90th percentile %.0f ms\n", checkMs[checkMs.size() / 2],
                    checkMs[checkMs.size() * 9 / 10]);
    if (slowestView)
        std::printf("slowest shown page in the view: %.2f s CPU (%s)\n", slowestView->opened.viewCpuMs / 1000,
                    qPrintable(slowestView->path));
    if (slowestShown)
        std::printf("longest until shown: %.2f s (%s)\n", slowestShown->opened.untilShownMs / 1000,
                    qPrintable(slowestShown->path));
    if (slowestCheck)
        std::printf("longest check: %.2f s (%s)\n", slowestCheck->opened.checkWallMs / 1000,
                    qPrintable(slowestCheck->path));
    std::printf("load average: %.1f\n", loadAverage());
    std::printf(
        "%zu pages the view gets wrong (a refused page Qt lays out in under %.1f s, a shown one whose layout in "
        "the view takes over %.1f s)%s\n",
        faults.size(), kRefusedUnderMs / 1000, kShownOverMs / 1000, faults.empty() ? "" : ":");
    for (const PageResult* r : faults)
        std::printf("%s\n", qPrintable(describe(*r, pageSeconds)));
    bool slowResize = false;
    if (widths) {
        // Only the shown pages that cost the view most CPU are swept, kSweptPages of them at most,
        // since each one is laid out again at many widths.
        std::vector<const PageResult*> costliest;
        for (const PageResult& r : results)
            if (r.opened.shown)
                costliest.push_back(&r);
        std::sort(costliest.begin(), costliest.end(),
                  [](const PageResult* a, const PageResult* b) { return a->opened.viewCpuMs > b->opened.viewCpuMs; });
        costliest.resize(std::min(costliest.size(), size_t(kSweptPages)));
        std::printf("\nresized from the narrowest pane (%d pixels of text) to %d in steps of %d:\n",
                    narrowestTextWidth(), kWidestText, kWidthStep);
        std::fflush(stdout);
        // One sweep at a time, so that the pauses measured do not come from another sweep
        // competing for the machine.
        for (const PageResult* r : costliest) {
            const QStringList lines =
                runChildren({{QStringLiteral("--sweep"), root, QDir(root).filePath(r->path)}}, [](const QString&) {});
            const QString w = lines.isEmpty() ? QString() : lines.last();
            const QStringList f = w.split(u' ');
            // A sweep that ended without its "W" line counts as a slow resize and fails the run.
            if (f.size() != 5 || f[0] != QLatin1String("W")) {
                std::printf("! no answer from the sweep: %s\n", qPrintable(r->path));
                slowResize = true;
                continue;
            }
            // Not a failure: a page near the limit may be shown in the first pass and refused
            // here.
            if (f[1] == QLatin1String("-1")) {
                std::printf("  refused in %d opens of the sweep's view: %s\n", kNearLimitRuns, qPrintable(r->path));
                continue;
            }
            const double pause = f[1].toDouble();
            const bool slow = pause > kResizePauseMs;
            slowResize = slowResize || slow;
            std::printf("%c longest pause %.2f s, %s widths, %s taken, %s kept at the last (view %.2f s): %s\n",
                        slow ? '!' : ' ', pause / 1000, qPrintable(f[2]), qPrintable(f[3]), qPrintable(f[4]),
                        r->opened.viewCpuMs / 1000, qPrintable(r->path));
            std::fflush(stdout);
        }
    }
    // Pages the view could not read do not fail the run; a wrong verdict, a page without an
    // answer, or a resize that was too slow or gave no result does.
    return faults.empty() && !slowResize ? 0 : 1;
}

}  // namespace helppages
