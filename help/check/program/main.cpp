// qm27dt-page-check: lays out one help page as the help view would, under
// limits of CPU time and memory, and answers its height. The view runs it
// for every page it can't prove cheap: Qt's reader and layout can't be
// interrupted, but a process can be stopped. Everything comes through
// standard input (see help/check/PageCheckWire.h); it opens no file.

#include "help/check/PageCheckWire.h"
#include "help/check/ResourceValue.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <limits>
#include <new>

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
    unsigned char head[4];
    if (!readAll(STDIN_FILENO, reinterpret_cast<char*>(head), 4))
        return std::nullopt;
    const quint32 n = quint32(head[0]) << 24 | quint32(head[1]) << 16 | quint32(head[2]) << 8 | head[3];
    if (n > kMaxFrameBytes)
        return std::nullopt;
    QByteArray payload(qsizetype(n), Qt::Uninitialized);
    if (!readAll(STDIN_FILENO, payload.data(), n))
        return std::nullopt;
    return payload;
}

// The time limit counts the CPU this process takes from here on: a timer
// of CPU time to the millisecond, and the kernel's limit a second or so
// past it in case the timer's signal is held up. Called again for a second
// layout, with the same limit from then on: the kernel's hard limit, which
// can't be raised, leaves room for both.
void limitCpu(qint64 ms)
{
    std::signal(SIGPROF, outOfTime);
    std::signal(SIGXCPU, outOfTime);
    itimerval timer{};
    timer.it_value.tv_sec = time_t(ms / 1000);
    timer.it_value.tv_usec = suseconds_t((ms % 1000) * 1000);
    setitimer(ITIMER_PROF, &timer, nullptr);
    rlimit cpu{};
    cpu.rlim_cur = rlim_t((cpuMs() + double(ms)) / 1000) + 2;
    rlimit was{};
    getrlimit(RLIMIT_CPU, &was);
    cpu.rlim_max = was.rlim_max == RLIM_INFINITY ? cpu.rlim_cur + rlim_t(ms / 1000) + 2 : was.rlim_max;
    cpu.rlim_cur = std::min(cpu.rlim_cur, cpu.rlim_max);
    setrlimit(RLIMIT_CPU, &cpu);
}

void limitMemory(qint64 bytes)
{
    std::set_new_handler(outOfMemory);
    std::set_terminate(terminated);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space for its shadow
    // memory: a limit on it would stop every check, so its builds leave the
    // memory to the sanitizer's own bounds.
    (void)bytes;
#else
    if (bytes > 0) {
        rlimit as{rlim_t(bytes), rlim_t(bytes)};
        setrlimit(RLIMIT_AS, &as);
    }
#endif
}

// A document that asks the view for every resource, as the view's own asks
// its loader, and hands Qt the same value the view will. The view's
// document keeps each answer by its URL and asks for it once; an override
// of loadResource is kept by nobody, so it keeps them itself: asked again
// for each place a picture stands, the view's budget would run out and
// the check would lay out blanks where the view draws the picture.
class AskingDocument : public QTextDocument {
public:
    int pictures = 0;

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        QUrl url = name;
        if (url.isRelative())
            url = baseUrl().resolved(url);
        if (const auto known = m_answers.constFind(url); known != m_answers.constEnd())
            return *known;
        pictures += type == QTextDocument::ImageResource ? 1 : 0;
        if (!writeAll(STDOUT_FILENO, frame(encode(Request{type, url.toString(QUrl::FullyEncoded)}))))
            _exit(kExitBadInput);
        const std::optional<QByteArray> payload = readFrame();
        const std::optional<Answer> answer = payload ? decodeAnswer(*payload) : std::nullopt;
        if (!answer)
            _exit(kExitBadInput);
        return *m_answers.insert(url, resourceValue(type, answer->given, answer->data));
    }

public:
    // How much taller the page may become in a wider window: Qt shrinks a
    // picture wider than the room it stands in, and draws it at its full
    // size once there is room, never larger. A page is no taller wider than
    // narrow but by that, so the full heights of its pictures bound it
    // without a second layout, which would double the check's time for
    // every page with a picture.
    double picturesGrowth() const
    {
        double growth = 0;
        for (QTextBlock b = begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                if (!f.isImageFormat())
                    continue;
                const QTextImageFormat image = f.toImageFormat();
                QUrl url(image.name());
                if (url.isRelative())
                    url = baseUrl().resolved(url);
                const QVariant v = m_answers.value(url);
                const QSize natural = v.canConvert<QPixmap>() ? v.value<QPixmap>().size() : QSize();
                double h = image.height();
                if (h <= 0 && natural.width() > 0)
                    h = image.width() > 0 ? natural.height() * image.width() / natural.width() : natural.height();
                growth += std::max(0.0, h) * it.fragment().length();
            }
        }
        return growth;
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

}  // namespace

int main(int argc, char** argv)
{
    // No window system is needed to lay out, and the checks must not reach one.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const std::optional<QByteArray> head = readFrame();
    const std::optional<Settings> settings = head ? decodeSettings(*head) : std::nullopt;
    if (!settings)
        return kExitBadInput;
    limitMemory(settings->memoryBytes);
    const double start = cpuMs();
    limitCpu(settings->cpuMs);
    const std::optional<QByteArray> page = readFrame();
    if (!page)
        return kExitBadInput;

    // The view's DPI: a picture of that resolution is the layout's device,
    // so fonts are measured as on the view's screen.
    QImage device(1, 1, QImage::Format_ARGB32);
    const int dotsPerMeter = qRound(settings->dpi / 0.0254);
    device.setDotsPerMeterX(dotsPerMeter);
    device.setDotsPerMeterY(dotsPerMeter);
    AskingDocument doc;
    if (QGuiApplication::primaryScreen() &&
        qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY()) != settings->dpi)
        doc.documentLayout()->setPaintDevice(&device);
    QFont font;
    if (!settings->font.isEmpty())
        font.fromString(settings->font);
    doc.setDefaultFont(font);
    doc.setBaseUrl(QUrl(settings->baseUrl));
    doc.setTextWidth(settings->textWidth);
    if (settings->html)
        doc.setHtml(QString::fromUtf8(*page));
    else
        doc.setPlainText(QString::fromUtf8(*page));
    double height = pageHeight(doc);
    if (settings->viewWidth > 0 && settings->viewWidth != settings->textWidth) {
        // The view lays the page out at its own width as soon as it is
        // shown: that layout is held to the limit too, on its own, as the
        // view's own would take it after the parse.
        limitCpu(settings->cpuMs);
        doc.setTextWidth(settings->viewWidth);
        height = std::max(height, pageHeight(doc));
    }
    if (doc.pictures > 0 && settings->wideWidth > settings->textWidth)
        height += doc.picturesGrowth();
    const Result result{height, cpuMs() - start};
    return writeAll(STDOUT_FILENO, frame(encode(result))) ? 0 : kExitBadInput;
}
