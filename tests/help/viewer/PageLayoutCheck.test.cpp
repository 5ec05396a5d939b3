// Every page is laid out first by Qt itself in the warm helper process
// (qm27dt-page-check, built beside the tests), under limits the test may
// lower to stay quick, while the view's event loop goes on; the view lays
// out only what the check passed, at the width it passed. Each page here
// sits far from its limit on its side, so that a busy machine can't turn a
// verdict: a refused page costs Qt many times the lowered limit, a shown
// one a small share of the real one.
#include "HelpViewerTestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QMenuBar>
#include <QScrollBar>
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
// count small on its own: no count of the page tells what Qt pays.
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
    QByteArray titleRules;
    for (int i = 0; i < 2000; ++i)
        titleRules += "[title~=\"z" + QByteArray::number(i) + "\"]{color:red}\n";
    const QByteArray titleSpans = repeated("<span title=\"" + repeated("zq ", 20000) + "\">x</span>", 5);
    QByteArray familyList = "fam0";
    for (int i = 1; i < 8000; ++i)
        familyList += ", fam" + QByteArray::number(i);
    QByteArray sizes;
    for (int i = 0; i < 3000; ++i)
        sizes += "<p style=\"font-size:" + QByteArray::number(8 + i / 300.0, 'f', 3) + "pt\">x</p>";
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
        {"attribute selectors x attribute length", "<style>" + titleRules + "</style>" + titleSpans},
        {"a sheet's font families x font sizes", "<style>p{font-family:" + familyList + "}</style>" + sizes},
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

// Each product shape is refused by the check with the plain box once Qt
// runs past the limit; meanwhile the view's event loop runs, and a probe
// posted to it is answered before the check ends. The process past its
// limit is replaced, and the next page is checked by the new one.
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
        const qint64 before = view.checkProcessId();
        bool probeAnswered = false;
        bool checkingAtProbe = false;
        QTimer::singleShot(0, &view, [&] {
            probeAnswered = true;
            checkingAtProbe = view.checking(file);
        });
        ASSERT_TRUE(load(file));
        EXPECT_EQ(view.checksStarted(), checks + 1);
        EXPECT_TRUE(probeAnswered);
        EXPECT_TRUE(checkingAtProbe);
        EXPECT_TRUE(lastComplete.isEmpty());
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors[0], QString::number(HtmlView::kTooComplex) +
                                 ": The file is not shown, because it takes too long to lay out: " + file);
        // The page shown before stays, and links still resolve against it.
        EXPECT_EQ(view.currentFile(), start);
        // The process the page ended is replaced at once, not at the next page.
        EXPECT_GT(view.checkProcessId(), 0);
        EXPECT_NE(view.checkProcessId(), before);
    }
    // Each refused page ended its process; the next page had a new one.
    EXPECT_GE(view.checkProcessesStarted(), int(productShapes().size()));
    view.setCheckLimits(kQuickPageCpuMs, help::PageLayoutCheck::kMemoryBytes);
    ASSERT_TRUE(load(start));
    EXPECT_TRUE(view.shown(start));
}

// Pages Qt lays out in a small share of the real limit are shown after
// their check; a page passed once is not checked again while it is
// unchanged, and is when it changes.
TEST_F(CheckedView, PagesQtLaysOutQuicklyAreShownAfterTheirCheckOnce)
{
    view.setCheckLimits(kQuickPageCpuMs, help::PageLayoutCheck::kMemoryBytes);
    // 50,000 style declarations spread over 12,000 elements, as generated
    // syntax diagrams give them: quick for Qt.
    QByteArray spans;
    for (int i = 0; i < 12000; ++i)
        spans += "<span style=\"color:#123;margin-left:1px;padding:0;font-weight:bold\">w" + QByteArray::number(i) +
                 "</span>" + (i % 4 == 3 ? " " : "");
    const QString diagrams = write("diagrams.htm", spans);
    ASSERT_TRUE(load(diagrams));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(view.shown(diagrams));
    EXPECT_EQ(view.checksStarted(), 1);

    const QString other = write("other.htm", "<p>Other</p>");
    ASSERT_TRUE(load(other));
    ASSERT_TRUE(load(diagrams));
    EXPECT_TRUE(view.shown(diagrams));
    EXPECT_EQ(view.checksStarted(), 2) << "the other page is checked, the passed one not again";

    writeFile(diagrams, page("d", spans + "<p>changed</p>"));
    ASSERT_TRUE(load(diagrams));
    EXPECT_TRUE(view.shown(diagrams));
    EXPECT_EQ(view.checksStarted(), 3) << "not checked again after it changed";
}

// Another page asked for during a check drops the check: its process,
// which would not end by itself, is gone within a second or two and a
// fresh one is warmed; the new page is shown, and the dropped check never
// answers.
TEST_F(CheckedView, AnotherPageDuringACheckEndsItsProcess)
{
    // Each table level doubles Qt's work: 26 levels take it many minutes,
    // and the limit is an hour.
    view.setCheckLimits(3600 * 1000, help::PageLayoutCheck::kMemoryBytes);
    const QString slow = write("slow.htm", repeated("<table><tr><td>", 26) + "deep");
    const QString quick = write("quick.htm", "<p>Quick</p>");
    view.LoadPage(slow);
    ASSERT_TRUE(view.checking(slow));
    ASSERT_TRUE(waitUntil([&] { return view.checkInProcess(); }, std::chrono::seconds(30)));
    const qint64 pid = view.checkProcessId();
    ASSERT_TRUE(load(quick));
    EXPECT_FALSE(view.checking());
    EXPECT_TRUE(view.shown(quick));
    EXPECT_TRUE(waitUntil([&] { return processGone(pid); }, std::chrono::seconds(2)));
    EXPECT_NE(view.checkProcessId(), pid);
    const int ends = completed;
    testsupport::pump(std::chrono::milliseconds(300));
    EXPECT_EQ(completed, ends);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    // cancelCheck (Back, Forward) drops it as well, and endChecks (closing
    // the window) ends the process with no page in it.
    view.LoadPage(slow);
    ASSERT_TRUE(waitUntil([&] { return view.checkInProcess(); }, std::chrono::seconds(30)));
    const qint64 second = view.checkProcessId();
    view.cancelCheck();
    EXPECT_FALSE(view.checking());
    EXPECT_TRUE(waitUntil([&] { return processGone(second); }, std::chrono::seconds(2)));
    EXPECT_TRUE(view.shown(quick));
    const qint64 warm = view.checkProcessId();
    ASSERT_GT(warm, 0);
    view.endChecks();
    EXPECT_TRUE(waitUntil([&] { return processGone(warm); }, std::chrono::seconds(2)));
    EXPECT_EQ(view.checkProcessId(), 0);
}

// A check that crashes, fails, or runs out of memory is a refusal with the
// plain box; a check program missing or that can't be run is named in the
// box. The view goes on, and shows pages again with the real check.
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
         folder + "/qm27dt-page-check",
         {},
         help::PageLayoutCheck::kMemoryBytes,
         "qm27dt-page-check was not found beside the program"},
        {"cannot be run", folder + "/p1.htm", {}, help::PageLayoutCheck::kMemoryBytes, "p1.htm cannot be run"},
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
        // The real check shows pages again.
        view.setCheckProgram(help::PageLayoutCheck::defaultProgram());
        view.setCheckLimits(help::PageLayoutCheck::kCpuMs, help::PageLayoutCheck::kMemoryBytes);
        ASSERT_TRUE(load(quick));
        EXPECT_TRUE(view.shown(quick));
    }
}

namespace {

// Resizes the view so that its text is width pixels wide.
void resizeTextTo(HtmlView& view, int width)
{
    view.resize(width + view.width() - view.viewport()->width(), view.height());
}

}  // namespace

// The view lays a page out at the width the check passed, and keeps it on
// a resize until the check has passed the new one: the page of paragraphs
// whose margins leave a narrow pane a letter a line (shown at once in a
// usual window), resized to the narrowest pane, and the page whose
// paragraphs Qt never ends laying out at a width between two it lays out
// quickly, resized into that width. Each keeps its width, scrolling
// sideways, while the view answers; the status says why. Back at a width
// passed before, the page takes it without a check.
TEST_F(CheckedView, AResizedPageKeepsItsWidthUntilTheCheckPassesTheNewOne)
{
    const struct {
        const char* what;
        QByteArray body;
        int shownAt;
        int resizedTo;
    } cases[] = {
        {"margins leaving the narrowest pane a letter a line",
         [] {
             QByteArray b;
             for (int m = 108; m <= 126; m += 3)
                 b += "<p style=\"margin-left:" + QByteArray::number(m) + "px; line-height:4\">" +
                      QByteArray(15000, 'a') + "</p>";
             return b;
         }(),
         440, 130},
        {"a width between two Qt lays out quickly",
         [] {
             QByteArray b;
             for (int m : {296, 300, 304})
                 b += "<p style=\"margin-left:" + QByteArray::number(m) + "px; line-height:20\">" +
                      QByteArray(35000, 'a') + "</p>";
             return b;
         }(),
         700, 318},
    };
    view.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view.setCheckLimits(kQuickPageCpuMs, help::PageLayoutCheck::kMemoryBytes);
        resizeTextTo(view, c.shownAt);
        testsupport::pump(std::chrono::milliseconds(HtmlView::kResizeSettleMs * 2));
        ASSERT_TRUE(waitUntil([&] { return !view.checkingLayout(); }, std::chrono::seconds(60)));
        const QString file = write(QString::fromLatin1(c.what).left(10).replace(' ', '_') + ".htm", c.body);
        ASSERT_TRUE(load(file));
        ASSERT_TRUE(view.shown(file)) << errors.join('\n').toStdString();
        ASSERT_EQ(view.layoutWidth(), c.shownAt);

        // The narrow width costs Qt far past the lowered limit (or never ends).
        view.setCheckLimits(kLowCpuMs, help::PageLayoutCheck::kMemoryBytes);
        QStringList said;
        const auto connection =
            QObject::connect(&view, &HtmlView::layoutChecked, [&](bool taken, const QString& kept, const QString& why) {
                said << (taken ? QStringLiteral("taken") : kept + ", because " + why + ".");
            });
        const int checks = view.checksStarted();
        // Resizes in a row: only where the resizing stopped is checked.
        for (int w = c.shownAt - 10; w > c.resizedTo; w -= 10)
            resizeTextTo(view, w);
        resizeTextTo(view, c.resizedTo);
        EXPECT_EQ(view.layoutWidth(), c.shownAt);
        ASSERT_TRUE(waitUntil([&] { return view.checkingLayout(); }, std::chrono::seconds(10)));
        bool probeAnswered = false;
        QTimer::singleShot(0, &view, [&] { probeAnswered = view.checkingLayout(); });
        ASSERT_TRUE(waitUntil([&] { return !said.isEmpty(); }, std::chrono::seconds(60)));
        EXPECT_TRUE(probeAnswered);
        EXPECT_EQ(view.checksStarted(), checks + 1);
        EXPECT_EQ(said, QStringList{"Kept at its last width, because it takes too long to lay out."});
        EXPECT_EQ(view.layoutWidth(), c.shownAt);
        EXPECT_TRUE(view.horizontalScrollBar()->maximum() > 0);
        EXPECT_TRUE(view.shown(file));

        // Back to the width the check passed: taken at once, no check.
        said.clear();
        view.setCheckLimits(kQuickPageCpuMs, help::PageLayoutCheck::kMemoryBytes);
        resizeTextTo(view, c.shownAt);
        testsupport::pump(std::chrono::milliseconds(HtmlView::kResizeSettleMs * 3));
        EXPECT_FALSE(view.checkingLayout());
        EXPECT_EQ(view.layoutWidth(), c.shownAt);
        QObject::disconnect(connection);
    }
}

// A check of a new width dropped before it answered (its program
// replaced, as Back or a closing window drop it) is asked again: the page
// takes the new width once the check passes it.
TEST_F(CheckedView, ADroppedWidthCheckIsAskedAgain)
{
    view.setCheckLimits(kQuickPageCpuMs, help::PageLayoutCheck::kMemoryBytes);
    view.show();
    resizeTextTo(view, 500);
    testsupport::pump(std::chrono::milliseconds(HtmlView::kResizeSettleMs * 2));
    const QString file = write("words.htm", repeated("<p>" + words(200) + "</p>", 10));
    ASSERT_TRUE(load(file));
    ASSERT_EQ(view.layoutWidth(), 500);

    // A check that never answers holds the width check until it is dropped.
    view.setCheckProgram("/bin/sleep", {"600"});
    resizeTextTo(view, 300);
    ASSERT_TRUE(waitUntil([&] { return view.checkingLayout(); }, std::chrono::seconds(10)));
    view.setCheckProgram(help::PageLayoutCheck::defaultProgram());
    EXPECT_FALSE(view.checkingLayout());
    EXPECT_TRUE(waitUntil([&] { return view.layoutWidth() == 300; }, std::chrono::seconds(60)));
    EXPECT_TRUE(view.shown(file));
}

// A passed width is taken once the check passed it, and so is a new font;
// the check is given the same bytes as the page shown, and the height it
// answers is Qt's for the page at that width.
TEST_F(CheckedView, ANewWidthOrFontIsTakenWhenTheCheckPassesIt)
{
    view.setCheckLimits(kQuickPageCpuMs, help::PageLayoutCheck::kMemoryBytes);
    view.show();
    resizeTextTo(view, 500);
    testsupport::pump(std::chrono::milliseconds(HtmlView::kResizeSettleMs * 2));
    const QByteArray body = repeated("<p>" + words(200) + "</p>", 30);
    const QString file = write("words.htm", body);
    ASSERT_TRUE(load(file));
    ASSERT_EQ(view.layoutWidth(), 500);
    QTextDocument doc;
    doc.setDefaultFont(view.font());
    doc.setTextWidth(500);
    doc.setHtml(QString::fromUtf8(page("words.htm", body)));
    EXPECT_EQ(view.lastCheck().height, doc.documentLayout()->documentSize().height());

    int checks = view.checksStarted();
    resizeTextTo(view, 300);
    EXPECT_EQ(view.layoutWidth(), 500);
    ASSERT_TRUE(waitUntil([&] { return view.layoutWidth() == 300; }, std::chrono::seconds(60)));
    EXPECT_EQ(view.checksStarted(), checks + 1);
    EXPECT_GT(view.lastCheck().height, doc.documentLayout()->documentSize().height());

    checks = view.checksStarted();
    QFont larger = view.font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    const QFont before = view.document()->defaultFont();
    view.setFont(larger);
    EXPECT_EQ(view.document()->defaultFont(), before);
    ASSERT_TRUE(waitUntil([&] { return view.document()->defaultFont() == larger; }, std::chrono::seconds(60)));
    EXPECT_EQ(view.checksStarted(), checks + 1);
    EXPECT_TRUE(view.shown(file));
}

// The verdict is kept by everything the check was given: a linked sheet
// replaced after the page passed is checked again on the next click, and
// refused when it makes the page too dear. A refusal is not kept: the next
// click checks the page again, and shows it when it passes.
TEST_F(CheckedView, ASheetChangedAfterAPassAndARefusalAreCheckedAgain)
{
    view.setCheckLimits(kQuickPageCpuMs, help::PageLayoutCheck::kMemoryBytes);
    writeFile(folder + "/linked.css", "span { color: blue }\n");
    const QByteArray spans = repeated("<span title=\"" + repeated("zq ", 20000) + "\">x</span>", 5);
    const QString file = folder + "/linked.htm";
    writeFile(file, "<html><head><link rel=stylesheet type=\"text/css\" href=\"linked.css\"></head><body>" + spans +
                        "</body></html>");
    const QString other = write("other.htm", "<p>Other</p>");
    ASSERT_TRUE(load(file));
    ASSERT_TRUE(view.shown(file)) << errors.join('\n').toStdString();
    ASSERT_TRUE(load(other));
    ASSERT_TRUE(load(file));
    EXPECT_EQ(view.checksStarted(), 2) << "a page passed with the same sheet is checked again";

    QByteArray rules;
    for (int i = 0; i < 8000; ++i)
        rules += "[title~=\"z" + QByteArray::number(i) + "\"]{color:red}\n";
    writeFile(folder + "/linked.css", rules);
    view.setCheckLimits(kLowCpuMs, help::PageLayoutCheck::kMemoryBytes);
    ASSERT_TRUE(load(other));
    ASSERT_TRUE(load(file));
    EXPECT_EQ(view.checksStarted(), 4);
    EXPECT_FALSE(view.shown(file));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], QString::number(HtmlView::kTooComplex) +
                             ": The file is not shown, because it takes too long to lay out: " + file);
    EXPECT_EQ(view.currentFile(), other);

    // Clicked again, checked again: refused again at the low limit, shown
    // when the sheet is plain once more.
    ASSERT_TRUE(load(file));
    EXPECT_EQ(view.checksStarted(), 5);
    writeFile(folder + "/linked.css", "span { color: green }\n");
    view.setCheckLimits(kQuickPageCpuMs, help::PageLayoutCheck::kMemoryBytes);
    ASSERT_TRUE(load(file));
    EXPECT_EQ(view.checksStarted(), 6);
    EXPECT_TRUE(view.shown(file));
    EXPECT_EQ(view.document()->resource(QTextDocument::StyleSheetResource, QUrl("linked.css")).toString(),
              "span { color: green }\n");
}

// A page Qt lays out quickly but taller than the view's layout ever ends
// (its positions wrap past Qt's fixed-point range) is refused on its height.
TEST_F(CheckedView, APageTallerThanTheViewLaysOutIsRefusedOnItsHeight)
{
    view.setCheckLimits(kQuickPageCpuMs, help::PageLayoutCheck::kMemoryBytes);
    const QString file = write("tall.htm", repeated("<p style=\"margin-top:100000px\">x</p>", 30));
    ASSERT_TRUE(load(file));
    EXPECT_FALSE(view.shown(file));
    EXPECT_GT(view.lastCheck().height, help::PageLayoutCheck::kMaxHeight);
    EXPECT_LT(view.lastCheck().cpuMs, double(kQuickPageCpuMs));
    EXPECT_EQ(errors, QStringList{QString::number(HtmlView::kTooComplex) +
                                  ": The file is not shown, because it takes too long to lay out: " + file});
}

// In the window: "Laying out ..." stands in the status line while a page
// is checked, and goes when the check ends, shown or refused. Without the
// check program no page is laid out: the box names the program, and the
// window goes on answering.
TEST_F(HelpWindowTest, TheStatusLineAndTheBoxSayWhatTheCheckDoes)
{
    writeSmallBook();
    writeFile(folder + "/pages/deep.htm", page("Deep", repeated("<blockquote>", 5000) + "deep"));
    TomewiseViewer* v = run(folder);
    ASSERT_NE(v, nullptr);
    const auto settled = [&] { return waitUntil([&] { return !v->HelpView->checking(); }, std::chrono::seconds(60)); };
    ASSERT_TRUE(settled());
    ASSERT_TRUE(v->HelpView->shown(folder + "/QM27DTUtility.htm"));

    struct Step {
        const char* file;
        qint64 cpuMs;
        bool shown;
    };
    for (const Step& step :
         {Step{"pages/deep.htm", kLowCpuMs, false}, Step{"pages/other.htm", kQuickPageCpuMs, true}}) {
        SCOPED_TRACE(step.file);
        dialogs.shown.clear();
        v->HelpView->setCheckLimits(step.cpuMs, help::PageLayoutCheck::kMemoryBytes);
        const QString file = folder + "/" + step.file;
        v->LoadHelpFile(file, true, false, QString());
        EXPECT_EQ(v->StatusLabel->text(), "Laying out " + QFileInfo(file).fileName() + " ...");
        ASSERT_TRUE(settled());
        EXPECT_EQ(v->StatusLabel->text(), QString());
        EXPECT_EQ(v->HelpView->shown(file), step.shown);
        EXPECT_EQ(dialogs.shown.size(), step.shown ? 0 : 1);
    }

    const QString missing = testsupport::freshFolder("bin") + "/qm27dt-page-check";
    v->HelpView->setCheckProgram(missing);
    dialogs.shown.clear();
    bool probeAnswered = false;
    QTimer::singleShot(0, v, [&] { probeAnswered = true; });
    v->LoadHelpFile(folder + "/pages/shallow.htm", true, false, QString());
    ASSERT_TRUE(settled());
    EXPECT_TRUE(probeAnswered);
    EXPECT_FALSE(v->HelpView->shown(folder + "/pages/shallow.htm"));
    EXPECT_EQ(dialogs.shown,
              QStringList{"The Help System's HTML Viewer encounted a problem.|HTMLViewer.Error (-4): The file is not "
                          "shown, because qm27dt-page-check was not found beside the program: " +
                          folder + "/pages/shallow.htm"});
    EXPECT_EQ(v->StatusLabel->text(), QString());
    EXPECT_TRUE(v->HelpView->toPlainText().contains("Other page."));
}

// In the window: a width kept because the check refused it is said in
// words that fit the status line of the narrowest window, with the whole
// reason as its tool tip; back at the page's own width the line is clear.
TEST_F(HelpWindowTest, AKeptWidthIsSaidInTheNarrowestWindowAndGoesBackAtThePagesWidth)
{
    writeSmallBook();
    QByteArray margins;
    for (int m = 108; m <= 126; m += 3)
        margins += "<p style=\"margin-left:" + QByteArray::number(m) + "px; line-height:4\">" + QByteArray(15000, 'a') +
                   "</p>";
    writeFile(folder + "/pages/shallow.htm", page("Shallow", margins));
    TomewiseViewer* v = run(folder);
    ASSERT_NE(v, nullptr);
    v->show();
    const QSize usual = v->size();
    v->HelpView->setCheckLimits(kQuickPageCpuMs, help::PageLayoutCheck::kMemoryBytes);
    const QString file = folder + "/pages/shallow.htm";
    v->LoadHelpFile(file, true, false, QString());
    ASSERT_TRUE(
        waitUntil([&] { return v->HelpView->shown(file) && !v->HelpView->checking(); }, std::chrono::seconds(60)));
    testsupport::pump(std::chrono::milliseconds(HtmlView::kResizeSettleMs * 2));
    ASSERT_TRUE(waitUntil([&] { return !v->HelpView->checkingLayout(); }, std::chrono::seconds(60)));
    const int ownWidth = v->HelpView->layoutWidth();

    v->HelpView->setCheckLimits(kLowCpuMs, help::PageLayoutCheck::kMemoryBytes);
    v->resize(TomewiseViewer::kMinWidth, TomewiseViewer::kMinHeight + v->menuBar()->sizeHint().height());
    ASSERT_TRUE(waitUntil([&] { return v->StatusLabel->text().startsWith("Kept"); }, std::chrono::seconds(60)));
    EXPECT_EQ(v->StatusLabel->text(), "Kept at its last width.");
    EXPECT_LE(v->StatusLabel->fontMetrics().horizontalAdvance(v->StatusLabel->text()), v->StatusLabel->width());
    EXPECT_EQ(v->StatusLabel->toolTip(), "Kept at its last width, because it takes too long to lay out.");
    EXPECT_EQ(v->StatusLabel->accessibleDescription(), v->StatusLabel->toolTip());
    EXPECT_EQ(v->HelpView->layoutWidth(), ownWidth);

    v->resize(usual);
    EXPECT_TRUE(waitUntil([&] { return v->StatusLabel->text().isEmpty(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(v->StatusLabel->toolTip().isEmpty());
    EXPECT_EQ(v->HelpView->layoutWidth(), ownWidth);
}

// The check starts with the help window and ends with it; a window that
// replaces another at once (Help asked for again) takes over its warm
// check, so that its first page waits on no cold start.
TEST_F(HelpWindowTest, TheCheckEndsWithTheWindowOrGoesToTheOneReplacingIt)
{
    writeSmallBook();
    TomewiseViewer* first = run(folder);
    ASSERT_NE(first, nullptr);
    const qint64 pid = first->HelpView->checkProcessId();
    ASSERT_GT(pid, 0);
    TomewiseViewer* second = run(folder);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->HelpView->checkProcessId(), pid);
    EXPECT_EQ(second->HelpView->checkProcessesStarted(), 0);
    EXPECT_TRUE(second->HelpView->shown(folder + "/QM27DTUtility.htm"));
    second->Close();
    EXPECT_TRUE(waitUntil([&] { return processGone(pid); }, std::chrono::seconds(2)));
}
