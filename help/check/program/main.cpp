// qm27dt-page-check: lays out help pages as the help view will, one after
// another, each under its own limits of CPU time and memory, and answers
// each page's height. The view lays out no page this has not laid out
// first, with the same bytes at the same width: Qt's reader and layout
// can't be interrupted, but a process can be stopped. It stays open with
// the help window, so that a page costs only its own layout. Everything
// comes through standard input (see help/check/PageCheckWire.h); it opens
// no file.

#include "help/check/PageCheckWire.h"
#include "help/check/ResourceValue.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextFrame>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <limits>
#include <new>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

using namespace help::check;

[[noreturn]] void outOfTime(int) { _exit(kExitTime); }

[[noreturn]] void outOfMemory() { _exit(kExitMemory); }

[[noreturn]] void terminated()
{
    // Qt reports a failed allocation by throwing std::bad_alloc, which ends
    // in here when it crosses code built without exceptions.
    if (const std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc&) {
            _exit(kExitMemory);
        } catch (...) {
        }
    }
    std::abort();
}

double cpuMs()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000 + double(t.tv_usec) / 1000; };
    return ms(use.ru_utime) + ms(use.ru_stime);
}

bool readAll(int fd, char* data, size_t n)
{
    while (n > 0) {
        const ssize_t got = ::read(fd, data, n);
        if (got <= 0)
            return false;
        data += got;
        n -= size_t(got);
    }
    return true;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    size_t n = size_t(bytes.size());
    while (n > 0) {
        const ssize_t put = ::write(fd, data, n);
        if (put <= 0)
            return false;
        data += put;
        n -= size_t(put);
    }
    return true;
}

std::optional<QByteArray> readFrame()
{
    QByteArray buffer;
    bool bad = false;
    for (;;) {
        const qsizetype wanted = frameBytesWanted(buffer, bad);
        if (bad)
            return std::nullopt;
        if (wanted == 0)
            return takeFrame(buffer, bad);
        const qsizetype had = buffer.size();
        buffer.resize(had + wanted);
        if (!readAll(STDIN_FILENO, buffer.data() + had, size_t(wanted)))
            return std::nullopt;
    }
}

// Each page's limit counts the CPU this process takes for it: a timer of
// CPU time to the millisecond, and the kernel's limit a second or two past
// it in case the timer's signal is held up. The kernel's hard limit, set
// once when the process starts and never raised, is a backstop for the
// process as a whole: it can't outlive it whatever a page does.
void limitCpu(qint64 ms)
{
    itimerval timer{};
    timer.it_value.tv_sec = time_t(ms / 1000);
    timer.it_value.tv_usec = suseconds_t((ms % 1000) * 1000);
    setitimer(ITIMER_PROF, &timer, nullptr);
    rlimit cpu{};
    getrlimit(RLIMIT_CPU, &cpu);
    cpu.rlim_cur = std::min(rlim_t((cpuMs() + double(ms)) / 1000) + 2, cpu.rlim_max);
    setrlimit(RLIMIT_CPU, &cpu);
}

void endCpuLimit()
{
    const itimerval off{};
    setitimer(ITIMER_PROF, &off, nullptr);
}

void limitProcessCpu()
{
    std::signal(SIGPROF, outOfTime);
    std::signal(SIGXCPU, outOfTime);
    rlimit was{};
    getrlimit(RLIMIT_CPU, &was);
    const rlim_t hard = std::min<rlim_t>(was.rlim_max, rlim_t(kProcessCpuSeconds));
    const rlimit cpu{std::min(was.rlim_cur, hard), hard};
    setrlimit(RLIMIT_CPU, &cpu);
}

// The address space allowed while a page is laid out; the soft limit only,
// so that the next page may have another.
void limitMemory(qint64 bytes)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space for its shadow
    // memory: a limit on it would stop every check, so its builds leave the
    // memory to the sanitizer's own bounds.
    (void)bytes;
#else
    rlimit as{};
    getrlimit(RLIMIT_AS, &as);
    as.rlim_cur = bytes > 0 ? std::min(rlim_t(bytes), as.rlim_max) : as.rlim_max;
    setrlimit(RLIMIT_AS, &as);
#endif
}

qint64 residentBytes()
{
    // The second field of statm: pages resident.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// A document that asks the view for every resource, as the view's own asks
// its loader, and hands Qt the same value the view will. The view's
// document keeps each answer by its URL and asks for it once; an override
// of loadResource is kept by nobody, so it keeps them itself: asked again
// for each place a picture stands, the view's budget would run out and
// the check would lay out blanks where the view draws the picture.
class AskingDocument : public QTextDocument {
protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        QUrl url = name;
        if (url.isRelative())
            url = baseUrl().resolved(url);
        if (const auto known = m_answers.constFind(url); known != m_answers.constEnd())
            return *known;
        if (!writeAll(STDOUT_FILENO, frame(encode(Request{type, url.toString(QUrl::FullyEncoded)}))))
            _exit(kExitBadInput);
        const std::optional<QByteArray> payload = readFrame();
        const std::optional<Answer> answer = payload ? decodeAnswer(*payload) : std::nullopt;
        if (!answer)
            _exit(kExitBadInput);
        return *m_answers.insert(url, resourceValue(type, answer->given, answer->data));
    }

private:
    QHash<QUrl, QVariant> m_answers;
};

// The page's height as its top-level blocks and frames stand. Past the
// range of Qt's fixed-point layout, positions wrap round and the document's
// own size can come out small while the view's layout of the same page
// would never end: a position below zero, one far above the one before
// (a negative margin moves a block up a little, a wrap by millions), or
// one that is no number answers an endless height, which the view refuses.
double pageHeight(QTextDocument& doc)
{
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    double height = layout->documentSize().height();
    double last = 0;
    for (auto it = doc.rootFrame()->begin(); !it.atEnd(); ++it) {
        const QRectF r = it.currentFrame() ? layout->frameBoundingRect(it.currentFrame())
                                           : layout->blockBoundingRect(it.currentBlock());
        if (!std::isfinite(r.top()) || !std::isfinite(r.bottom()) || r.top() < 0 || r.top() < last - 1e6 ||
            r.bottom() < r.top())
            return std::numeric_limits<double>::infinity();
        last = r.top();
        height = std::max(height, r.bottom());
    }
    return std::isfinite(height) && height >= 0 ? height : std::numeric_limits<double>::infinity();
}

// Qt asks for a picture while laying out only when the page leaves its size
// to it; one whose tag gives its size, and a background picture, it asks
// for when it paints them. Every picture the page names is asked for here,
// so that the view has each of them, decoded here first under the page's
// limits, to answer its document with when it paints.
void askForEveryPicture(QTextDocument& doc)
{
    for (const QTextFormat& format : doc.allFormats()) {
        if (format.isImageFormat()) {
            const QString name = format.toImageFormat().name();
            if (!name.isEmpty())
                doc.resource(QTextDocument::ImageResource, QUrl::fromEncoded(name.toUtf8()));
        }
        if (format.hasProperty(QTextFormat::BackgroundImageUrl)) {
            const QString name = format.stringProperty(QTextFormat::BackgroundImageUrl);
            if (!name.isEmpty())
                doc.resource(QTextDocument::ImageResource, QUrl::fromEncoded(name.toUtf8()));
        }
    }
}

// Lays out one page as the view will: at its one width, with its font, on
// a device of its DPI. Answers its height.
double layOut(const Settings& settings, const QByteArray& page)
{
    QImage device(1, 1, QImage::Format_ARGB32);
    const int dotsPerMeter = qRound(settings.dpi / 0.0254);
    device.setDotsPerMeterX(dotsPerMeter);
    device.setDotsPerMeterY(dotsPerMeter);
    AskingDocument doc;
    // The view's DPI: a picture of that resolution is the layout's device,
    // so fonts are measured as on the view's screen.
    if (QGuiApplication::primaryScreen() &&
        qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY()) != settings.dpi)
        doc.documentLayout()->setPaintDevice(&device);
    QFont font;
    if (!settings.font.isEmpty())
        font.fromString(settings.font);
    doc.setDefaultFont(font);
    doc.setBaseUrl(QUrl(settings.baseUrl));
    doc.setTextWidth(settings.textWidth);
    if (settings.html)
        doc.setHtml(QString::fromUtf8(page));
    else
        doc.setPlainText(QString::fromUtf8(page));
    const double height = pageHeight(doc);
    askForEveryPicture(doc);
    return height;
}

}  // namespace

int main(int argc, char** argv)
{
    // No window system is needed to lay out, and the checks must not reach one.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::set_new_handler(outOfMemory);
    std::set_terminate(terminated);
    limitProcessCpu();

    // Page after page until the view closes the pipe.
    for (;;) {
        const std::optional<QByteArray> head = readFrame();
        if (!head)
            return 0;
        const std::optional<Settings> settings = decodeSettings(*head);
        if (!settings)
            return kExitBadInput;
        limitMemory(settings->memoryBytes);
        const double start = cpuMs();
        limitCpu(settings->cpuMs);
        const std::optional<QByteArray> page = readFrame();
        if (!page)
            return kExitBadInput;
        const double height = layOut(*settings, *page);
        endCpuLimit();
        const double used = cpuMs() - start;
        // What the page left behind goes back to the system before the
        // process is weighed for the next.
        malloc_trim(0);
        limitMemory(0);
        const Result result{height, used, cpuMs(), residentBytes()};
        if (!writeAll(STDOUT_FILENO, frame(encode(result))))
            return kExitBadInput;
    }
}
