// The roads other than its layout by which a page reaches the window: the
// pictures it names, drawn when painted; tool tips from its titles; a
// selection leaving by the clipboard. Each hostile page here is one the
// check passes (Qt lays it out quickly) whose other road took the window
// seconds; the bounds the tests hold them to are many times what the
// bounded road takes, and a small share of what the open road took.
#include "HelpViewerTestSupport.h"

#include <QAccessible>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextCursor>
#include <QToolTip>

using namespace helptest;

namespace {

// What the window may take for a road the view bounds, on a loaded machine.
constexpr std::chrono::milliseconds kAnswerBound{3000};

// A GIF of one pixel, of its palette's first colour (pure blue). Qt reads
// GIF but does not write it.
const QByteArray kBlueGif =
    QByteArray::fromHex("474946383961010001008000000000ff0000002c00000000010001000002024401003b");

class ViewRoads : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = testsupport::freshFolder("book");
        view.setHelpFolder(folder);
        view.setCheckLimits(kCheckCpuMs, help::PageLayoutCheck::kMemoryBytes);
        view.resize(520, 420);
        view.show();
        QObject::connect(&view, &HtmlView::error, [this](int, const QString& message) { errors << message; });
    }

    QString write(const QString& name, const QByteArray& body)
    {
        const QString path = folder + "/" + name;
        writeFile(path, page(name.toUtf8(), body));
        return path;
    }

    bool load(const QString& file)
    {
        view.LoadPage(file);
        return settled(view) && view.shown(file);
    }

    // Where the first character of text stands in the viewport.
    QPoint whereIs(const QString& text)
    {
        const QTextCursor found = view.document()->find(text);
        QTextCursor c(view.document());
        c.setPosition(found.selectionStart() + 1);
        return view.cursorRect(c).center();
    }

    QString folder;
    HtmlView view;
    QStringList errors;
};

int pixelsOf(const QImage& image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

}  // namespace

// Pictures whose tags give their size, which Qt asks for only when it
// paints them: each is drawn, the one drawn larger than its file too, and
// a GIF as well as a PNG. A sized picture past the picture bound is
// refused as an unsized one is: a blank, the page shown.
TEST_F(ViewRoads, SizedPicturesAreDrawnAndABigOneIsRefused)
{
    QImage red(8, 6, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    ASSERT_TRUE(red.save(folder + "/red.png", "PNG"));
    QImage green(5, 5, QImage::Format_RGB32);
    green.fill(qRgb(0, 255, 0));
    ASSERT_TRUE(green.save(folder + "/green.png", "PNG"));
    writeFile(folder + "/blue.gif", kBlueGif);
    ASSERT_EQ(QImage(folder + "/blue.gif").pixel(0, 0), qRgb(0, 0, 255));
    // Past the pixel bound by its header; one colour, so the file is small.
    QImage huge(4000, 3100, QImage::Format_RGB32);
    huge.fill(qRgb(255, 0, 255));
    ASSERT_GT(qint64(huge.width()) * huge.height(), help::LayoutGate::kMaxPixels);
    ASSERT_TRUE(huge.save(folder + "/huge.png", "PNG"));

    const QString file = write("formulas.htm",
                               "<p>A <img src=\"red.png\" width=\"8\" height=\"6\"> and "
                               "<img src=\"blue.gif\" width=\"30\" height=\"20\"> and "
                               "<img src=\"green.png\" width=\"60\" height=\"40\"> and "
                               "<img src=\"huge.png\" width=\"30\" height=\"20\"></p>");
    ASSERT_TRUE(load(file)) << errors.join('\n').toStdString();
    const QImage shot = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_GE(pixelsOf(shot, qRgb(255, 0, 0)), 8 * 6 * 3 / 4);
    EXPECT_GE(pixelsOf(shot, qRgb(0, 0, 255)), 30 * 20 * 3 / 4);
    EXPECT_GE(pixelsOf(shot, qRgb(0, 255, 0)), 60 * 40 * 3 / 4);
    EXPECT_EQ(pixelsOf(shot, qRgb(255, 0, 255)), 0);
    EXPECT_EQ(view.resourceUse().pixels, 8 * 6 + 1 + 5 * 5);
    EXPECT_TRUE(errors.isEmpty());
}

// A title holding an escaped table of 60 x 400 cells, and one holding a
// deep nest: resting on either shows its text as plain text, cut, at once.
// An ordinary title shows whole.
TEST_F(ViewRoads, ATitleIsAPlainBoundedToolTip)
{
    QByteArray table = "&lt;table&gt;";
    for (int r = 0; r < 400; ++r) {
        table += "&lt;tr&gt;";
        for (int c = 0; c < 60; ++c)
            table += "&lt;td&gt;c&lt;/td&gt;";
        table += "&lt;/tr&gt;";
    }
    table += "&lt;/table&gt;";
    const QByteArray nest = QByteArray("&lt;div&gt;").repeated(20000) + "x";
    const QString file =
        write("titles.htm", "<p><span title=\"" + table + "\">TableTip</span></p>" + "<p><span title=\"" + nest +
                                "\">NestTip</span></p>" + "<p><span title=\"Plain &amp; short\">PlainTip</span></p>");
    ASSERT_TRUE(load(file)) << errors.join('\n').toStdString();

    const struct {
        const char* word;
        QString starts;
        bool cut;
    } cases[] = {
        {"TableTip", "<p>&lt;table&gt;&lt;tr&gt;&lt;td&gt;c&lt;/td&gt;", true},
        {"NestTip", "<p>&lt;div&gt;&lt;div&gt;", true},
        {"PlainTip", "<p>Plain &amp; short</p>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const QPoint at = whereIs(QString::fromLatin1(c.word));
        QHelpEvent tip(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        QElapsedTimer clock;
        clock.start();
        QApplication::sendEvent(view.viewport(), &tip);
        QApplication::processEvents();
        EXPECT_LT(clock.elapsed(), kAnswerBound.count());
        const QString shown = QToolTip::text();
        EXPECT_TRUE(shown.startsWith(c.starts)) << shown.left(200).toStdString();
        EXPECT_EQ(shown.contains(QChar(0x2026)), c.cut);
        EXPECT_LT(shown.size(), HtmlView::kMaxToolTipChars * 6);
        QToolTip::hideText();
    }
}

// Select All on a page of 5,000 nested lists, then the clipboard read: the
// selection leaves at once as plain text alone, and a screen reader's read
// of the page's text is as quick. An ordinary page's selection reads as
// its text does.
TEST_F(ViewRoads, ASelectionLeavesAsPlainTextAtOnce)
{
    const QString ordinary = write("ordinary.htm", "<p>One <b>two</b>&nbsp;three</p><ul><li>four</li></ul>");
    ASSERT_TRUE(load(ordinary));
    view.selectAll();
    view.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{"text/plain"});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "One two three\nfour");

    // The page is shown in well under a second; its check gets room to spare.
    view.setCheckLimits(10 * kCheckCpuMs, help::PageLayoutCheck::kMemoryBytes);
    const QString deep = write("nested.htm", QByteArray("<ul><li>x").repeated(5000) + "deepest");
    ASSERT_TRUE(load(deep)) << errors.join('\n').toStdString();
    QElapsedTimer clock;
    clock.start();
    view.selectAll();
    view.copy();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    const QStringList formats = data->formats();
    const QString text = data->text();
    EXPECT_LT(clock.elapsed(), kAnswerBound.count());
    EXPECT_EQ(formats, QStringList{"text/plain"});
    EXPECT_TRUE(text.endsWith("deepest"));
    EXPECT_LE(text.size() * qsizetype(sizeof(QChar)), HtmlView::kMaxExportBytes);

    clock.restart();
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(reader->textInterface(), nullptr);
    const QString read = reader->textInterface()->text(0, reader->textInterface()->characterCount());
    EXPECT_LT(clock.elapsed(), kAnswerBound.count());
    EXPECT_TRUE(read.endsWith("deepest"));
}

// The export's bound: a selection longer than it leaves cut to it.
TEST(HtmlViewExport, ASelectionPastTheBoundIsCut)
{
    QTextDocument doc;
    doc.setPlainText(QString(HtmlView::kMaxExportBytes, QLatin1Char('a')));
    QTextCursor all(&doc);
    all.select(QTextCursor::Document);
    EXPECT_EQ(HtmlView::exportText(all).size() * qsizetype(sizeof(QChar)), HtmlView::kMaxExportBytes);
}

// The href of a link under the pointer goes to the status line cut, so a
// link of 65,000 characters is a line's worth of text there; a link
// clicked still hands on its whole href.
TEST_F(ViewRoads, ALinkUnderThePointerIsSaidCut)
{
    const QByteArray href = "https://example.com/" + QByteArray(65000, 'h');
    const QString file = write("link.htm", "<p><a href=\"" + href + "\">LinkWord</a></p>");
    ASSERT_TRUE(load(file));
    QStringList said;
    QObject::connect(&view, &HtmlView::statusChanged, [&](const QString& h) { said << h; });
    const QPoint at = whereIs("LinkWord");
    QMouseEvent move(QEvent::MouseMove, at, view.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said[0], QString::fromLatin1(href.left(HtmlView::kMaxHrefChars)));
}
