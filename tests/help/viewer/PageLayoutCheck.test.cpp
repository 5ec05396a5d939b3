// The checked road: a page the quick look can't prove cheap is laid out by
// Qt itself in the helper process (qm27dt-page-check, built beside the
// tests), under limits the test may lower to stay quick, while the view's
// event loop goes on. Each page here sits far from its limit on its side,
// so that a busy machine can't turn a verdict: a refused page costs Qt many
// times the lowered limit, a shown one a small share of the real one.
#include "HelpViewerTestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QTimer>

#include <cerrno>
#include <csignal>

using namespace helptest;

namespace {

// A limit low enough that each hostile page below costs Qt at least ten
// times it, and high enough that none of them is done inside it.
constexpr qint64 kLowCpuMs = 40;
// The limit for pages Qt lays out in a small share of the real one. The
// sanitizer's check takes several times the CPU over Qt's allocations, so
// its builds give it as many times the limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kQuickPageCpuMs = 8 * help::PageLayoutCheck::kCpuMs;
#else
constexpr qint64 kQuickPageCpuMs = help::PageLayoutCheck::kCpuMs;
#endif

QByteArray repeated(const QByteArray& part, int times) { return part.repeated(times); }

QByteArray words(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += "word" + QByteArray::number(i % 97) + ' ';
    return out;
}

// Small pages of each shape whose cost is a product of two counts, each
// count well inside what the quick look bounds it to alone.
struct Shape {
    const char* name;
    QByteArray html;
};

std::vector<Shape> productShapes()
{
    QByteArray declarations;
    for (int i = 0; i < 250; ++i)
        declarations += "margin-left:" + QByteArray::number(i % 9) + "px;";
    QByteArray sheet;
    for (int r = 0; r < 10; ++r)
        sheet += "p {" + declarations + "}\n";
    QByteArray siblingRules;
    for (int r = 1; r <= 20; ++r)
        siblingRules += "p + p {margin-left:" + QByteArray::number(r) + "px}\n";
    QByteArray families;
    for (int i = 0; i < 4000; ++i)
        families += "<span style=\"font-family:F" + QByteArray::number(i) + "\">x</span> ";
    QByteArray thai;
    for (int i = 0; i < 30000; ++i)
        thai += "\xe0\xb8\xaa\xe0\xb8\xa7\xe0\xb8\xb1\xe0\xb8\xaa\xe0\xb8\x94\xe0\xb8\xb5 ";
    const QByteArray longHref = "<a href=\"" + QByteArray(65000, 'h') + "\">" + repeated("<b>x</b> y ", 3000) + "</a>";
    return {
        {"floats x lines", repeated("<table style=\"float:left\"><tr><td></td></tr></table>", 1000) +
                               repeated("<p>" + words(1500) + "</p>", 20)},
        {"declarations x elements", "<style>" + sheet + "</style>" + repeated("<p>x</p>", 4000)},
        {"siblings x rules", "<style>" + siblingRules + "</style>" + repeated("<p>x</p>", 10000)},
        {"attribute length x pieces", repeated(longHref, 5)},
        {"font families", families},
        {"dictionary words", "<p>" + thai + "</p>"},
        {"nesting", repeated("<blockquote>", 5000) + "deep"},
        {"run length x narrowness", "<p style=\"margin-left:400px\">" + QByteArray(40000, 'a') + "</p>"},
    };
}

// The view alone, in a book of the test's own, waiting for each load to end.
class CheckedView : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = testsupport::freshFolder("book");
        view.setHelpFolder(folder);
        view.resize(460, 370);
        QObject::connect(&view, &HtmlView::documentComplete, [this](const QUrl& url) {
            ++completed;
            lastComplete = url;
        });
        QObject::connect(&view, &HtmlView::error, [this](int code, const QString& message) {
            errors << QString::number(code) + ": " + message;
        });
    }

    QString write(const QString& name, const QByteArray& body)
    {
        const QString path = folder + "/" + name;
        writeFile(path, page(name.toUtf8(), body));
        return path;
    }

    // Loads file and waits for its load to end; true when it ended.
    bool load(const QString& file)
    {
        const int before = completed;
        view.LoadPage(file);
        return waitUntil([&] { return completed > before; }, std::chrono::seconds(60));
    }

    QString folder;
    HtmlView view;
    int completed = 0;
    QUrl lastComplete;
    QStringList errors;
};

bool processGone(qint64 pid) { return ::kill(pid_t(pid), 0) == -1 && errno == ESRCH; }

}  // namespace

// Each product shape is sent to the check by the quick look, and refused
// there with the plain box once Qt runs past the limit; meanwhile the
// view's event loop runs, and a probe posted to it is answered before the
// check ends.
TEST_F(CheckedView, PagesWhoseCostIsAProductAreRefusedAtTheLimitWhileTheWindowAnswers)
{
    view.setCheckLimits(kLowCpuMs, help::PageLayoutCheck::kMemoryBytes);
    const QString start = write("start.htm", "<p>Start</p>");
    ASSERT_TRUE(load(start));
    ASSERT_TRUE(view.shown(start));
    for (const Shape& shape : productShapes()) {
        SCOPED_TRACE(shape.name);
        errors.clear();
        const QString file = write(QString::fromLatin1(shape.name).replace(' ', '_') + ".htm", shape.html);
        const int checks = view.checksStarted();
        bool probeAnswered = false;
        bool checkingAtProbe = false;
        QTimer::singleShot(0, &view, [&] {
            probeAnswered = true;
            checkingAtProbe = view.checking(file);
        });
        ASSERT_TRUE(load(file));
        EXPECT_EQ(view.checksStarted(), checks + 1) << "the quick look passed it";
        EXPECT_TRUE(probeAnswered);
        EXPECT_TRUE(checkingAtProbe);
        EXPECT_TRUE(lastComplete.isEmpty());
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors[0], QString::number(HtmlView::kTooComplex) +
                                 ": The file is not shown, because it takes too long to lay out: " + file);
        // The page shown before stays, and links still resolve against it.
        EXPECT_EQ(view.currentFile(), start);
    }
}

// Pages the quick look can't prove cheap that Qt lays out in a small share
// of the real limit are shown after their check; a page checked once is not
// checked again while it is unchanged, and is when it changes.
TEST_F(CheckedView, PagesQtLaysOutQuicklyAreShownAfterTheirCheckOnce)
{
    view.setCheckLimits(kQuickPageCpuMs, help::PageLayoutCheck::kMemoryBytes);
    // 50,000 style declarations spread over 12,000 elements, as generated
    // syntax diagrams give them: far past what the quick look proves, quick for Qt.
    QByteArray spans;
    for (int i = 0; i < 12000; ++i)
        spans += "<span style=\"color:#123;margin-left:1px;padding:0;font-weight:bold\">w" + QByteArray::number(i) +
                 "</span>" + (i % 4 == 3 ? " " : "");
    const QString diagrams = write("diagrams.htm", spans);
    ASSERT_FALSE(help::provedCheap(help::measurePage(QString::fromUtf8(page("d", spans)))));
    ASSERT_TRUE(load(diagrams));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(view.shown(diagrams));
    EXPECT_EQ(view.checksStarted(), 1);

    const QString other = write("other.htm", "<p>Other</p>");
    ASSERT_TRUE(load(other));
    ASSERT_TRUE(load(diagrams));
    EXPECT_TRUE(view.shown(diagrams));
    EXPECT_EQ(view.checksStarted(), 1) << "measured again unchanged";

    writeFile(diagrams, page("d", spans + "<p>changed</p>"));
    ASSERT_TRUE(load(diagrams));
    EXPECT_TRUE(view.shown(diagrams));
    EXPECT_EQ(view.checksStarted(), 2) << "not measured again after it changed";
}

// Another page asked for during a check drops the check: its process ends,
// the new page is shown, and the dropped check never answers.
TEST_F(CheckedView, AnotherPageDuringACheckEndsItsProcess)
{
    const QString slow = write("slow.htm", repeated("<table><tr><td>", 22) + "deep");
    const QString quick = write("quick.htm", "<p>Quick</p>");
    view.LoadPage(slow);
    ASSERT_TRUE(view.checking(slow));
    ASSERT_TRUE(waitUntil([&] { return view.checkProcessId() > 0; }));
    const qint64 pid = view.checkProcessId();
    ASSERT_TRUE(load(quick));
    EXPECT_FALSE(view.checking());
    EXPECT_TRUE(view.shown(quick));
    EXPECT_TRUE(waitUntil([&] { return processGone(pid); }, std::chrono::seconds(30)));
    const int ends = completed;
    testsupport::pump(std::chrono::milliseconds(300));
    EXPECT_EQ(completed, ends);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    // cancelCheck (Back, Forward, closing the window) drops it as well.
    view.LoadPage(slow);
    ASSERT_TRUE(waitUntil([&] { return view.checkProcessId() > 0; }));
    const qint64 second = view.checkProcessId();
    view.cancelCheck();
    EXPECT_FALSE(view.checking());
    EXPECT_TRUE(waitUntil([&] { return processGone(second); }, std::chrono::seconds(30)));
    EXPECT_TRUE(view.shown(quick));
}

// A check that crashes, fails, or runs out of memory is a refusal with the
// plain box, and the view goes on showing pages.
TEST_F(CheckedView, ACheckThatFailsIsARefusalAndTheViewGoesOn)
{
    const QByteArray body = repeated("<blockquote>", 5000) + "deep";
    const QString quick = write("quick.htm", "<p>Quick</p>");
    const struct {
        const char* what;
        QString program;
        QStringList arguments;
        qint64 memoryBytes;
        const char* because;
    } cases[] = {
        {"crashes",
         "/bin/sh",
         {"-c", "kill -SEGV $$"},
         help::PageLayoutCheck::kMemoryBytes,
         "the check of its layout failed"},
        {"exits at once", "/bin/true", {}, help::PageLayoutCheck::kMemoryBytes, "the check of its layout failed"},
        {"is missing",
         folder + "/no-such-program",
         {},
         help::PageLayoutCheck::kMemoryBytes,
         "the check of its layout failed"},
        {"answers nonsense",
         "/bin/echo",
         {"nonsense"},
         help::PageLayoutCheck::kMemoryBytes,
         "the check of its layout failed"},
        {"runs out of memory", help::PageLayoutCheck::defaultProgram(), {}, 1, "it takes too much memory to lay out"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
#if defined(__SANITIZE_ADDRESS__)
        if (c.memoryBytes == 1)
            continue;  // the check leaves memory to the sanitizer's own bounds (see qm27dt-page-check)
#endif
        errors.clear();
        view.setCheckProgram(c.program, c.arguments);
        view.setCheckLimits(help::PageLayoutCheck::kCpuMs, c.memoryBytes);
        const QString file = write(QStringLiteral("p%1.htm").arg(++n), body);
        ASSERT_TRUE(load(file));
        EXPECT_TRUE(lastComplete.isEmpty());
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors[0], QString::number(HtmlView::kTooComplex) + ": The file is not shown, because " + c.because +
                                 ": " + file);
        ASSERT_TRUE(load(quick));
        EXPECT_TRUE(view.shown(quick));
    }
}

// The check lays the page out at the view's narrowest width, not at the
// width it has now: a window made narrower can't cost more than was measured.
TEST_F(CheckedView, TheCheckLaysOutAtTheNarrowestWidth)
{
    const QByteArray body = repeated("<p>" + words(200) + "</p>", 300) + repeated("<blockquote>", 3000) + "x";
    const QString file = write("narrow.htm", body);
    view.setNarrowestWidth(160);
    ASSERT_LT(view.checkedTextWidth(), 160);
    ASSERT_TRUE(load(file));
    ASSERT_TRUE(view.shown(file)) << errors.join('\n').toStdString();
    ASSERT_EQ(view.lastCheck().outcome, help::PageLayoutCheck::Outcome::Fits);

    QTextDocument doc;
    doc.setDefaultFont(view.document()->defaultFont());
    doc.setTextWidth(view.checkedTextWidth());
    doc.setHtml(QString::fromUtf8(page("narrow.htm", body)));
    EXPECT_EQ(view.lastCheck().height, doc.documentLayout()->documentSize().height());
    doc.setTextWidth(view.viewport()->width());
    EXPECT_GT(view.lastCheck().height, doc.documentLayout()->documentSize().height());
}
