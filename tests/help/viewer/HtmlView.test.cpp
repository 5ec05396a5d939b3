#include "HelpViewerTestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QScrollBar>
#include <QTextDocument>

using namespace helptest;

// Every load ends with one document-complete; a failed one says why first,
// with the view's own code; nothing outside the help folder is read, also
// not a picture a page asks for.
TEST_F(HelpWindowTest, TheViewCompletesEachLoadOnceAndReadsNothingOutsideTheFolder)
{
    writeFile(folder + "/page.htm", page("P", "<p>Inside</p><img src=\"pic.png\"><img src=\"../outside.png\">"));
    writeFile(folder + "/plain.txt", "<i>as typed</i>");
    QImage pic(4, 4, QImage::Format_RGB32);
    pic.fill(Qt::green);
    ASSERT_TRUE(pic.save(folder + "/pic.png", "PNG"));
    ASSERT_TRUE(pic.save(folder + "/../outside.png", "PNG"));
    writeFile(folder + "/../outside.htm", page("O", "<p>SECRET</p>"));

    HtmlView view;
    view.setHelpFolder(folder);
    QStringList events;
    QObject::connect(&view, &HtmlView::documentComplete, &view,
                     [&](const QUrl& u) { events << "complete:" + QFileInfo(u.toLocalFile()).fileName(); });
    QObject::connect(&view, &HtmlView::error, &view,
                     [&](int code, const QString&) { events << "error:" + QString::number(code); });
    const struct {
        QString file;
        QStringList events;
        const char* shows;
    } cases[] = {
        {folder + "/page.htm", {"complete:page.htm"}, "Inside"},
        {folder + "/plain.txt", {"complete:plain.txt"}, "<i>as typed</i>"},
        {folder + "/pic.png", {"complete:pic.png"}, ""},
        {folder + "/missing.htm", {"error:-1", "complete:"}, nullptr},
        {folder + "/../outside.htm", {"error:-3", "complete:"}, nullptr},
        {"/etc/hostname", {"error:-3", "complete:"}, nullptr},
    };
    for (const auto& c : cases) {
        events.clear();
        view.LoadPage(c.file);
        ASSERT_TRUE(settled(view));
        EXPECT_EQ(events, c.events) << c.file.toStdString();
        if (c.shows) {
            EXPECT_TRUE(view.toPlainText().contains(c.shows)) << c.file.toStdString();
        }
        EXPECT_FALSE(view.toPlainText().contains("SECRET"));
    }

    view.LoadPage(folder + "/page.htm");
    ASSERT_TRUE(settled(view));
    QTextBrowser& base = view;
    const QUrl pageUrl = QUrl::fromLocalFile(folder + "/page.htm");
    // A refused picture is a blank one of a single pixel, never a null
    // answer that the document would fill by reading the file itself; and
    // the document is answered only what the check was.
    auto picture = [&](const QUrl& url) {
        return base.loadResource(QTextDocument::ImageResource, url).value<QImage>();
    };
    EXPECT_EQ(picture(pageUrl.resolved(QUrl("pic.png"))).size(), QSize(4, 4));
    for (const QUrl& refused : {pageUrl.resolved(QUrl("../outside.png")), QUrl("file:///etc/hostname"),
                                QUrl("https://example.com/x.png"), pageUrl.resolved(QUrl("plain.txt"))}) {
        const QImage blank = picture(refused);
        EXPECT_EQ(blank.size(), QSize(1, 1)) << refused.toString().toStdString();
        EXPECT_EQ(blank.pixelColor(0, 0).alpha(), 0) << refused.toString().toStdString();
    }
    const QVariant sheet = base.loadResource(QTextDocument::StyleSheetResource, QUrl("file:///etc/hostname"));
    EXPECT_EQ(sheet.userType(), QMetaType::QString);
    EXPECT_TRUE(sheet.toString().isEmpty());

    // Text loaded against a base file resolves its pictures against that file.
    events.clear();
    view.LoadPage("<p>Marked <img src=\"pic.png\"></p>", folder + "/page.htm");
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(events, QStringList{"complete:page.htm"});
    EXPECT_EQ(view.document()->baseUrl(), pageUrl);
}

// A long page is laid out once: the scroll bar it needs is there before it
// is laid out, so the page is not narrowed, and laid out again, afterwards.
TEST_F(HelpWindowTest, TheViewLaysALongPageOutOnce)
{
    QString lines;
    for (int i = 0; i < 2000; ++i)
        lines += QStringLiteral("Line %1 of a plain list.<br>").arg(i);
    writeFile(folder + "/short.htm", page("S", "<p>Short</p>"));
    writeFile(folder + "/long.htm", page("L", "<p>" + lines.toUtf8() + "</p>"));
    HtmlView view;
    view.setHelpFolder(folder);
    view.resize(460, 360);
    static_cast<QWidget&>(view).show();
    view.LoadPage(folder + "/short.htm");
    ASSERT_TRUE(settled(view));
    flush();
    const int width = view.viewport()->width();
    int layouts = 0;
    QObject::connect(view.document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, &view,
                     [&] { ++layouts; });
    view.LoadPage(folder + "/long.htm");
    ASSERT_TRUE(settled(view));
    view.grab();
    flush();
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(view.viewport()->width(), width);
    EXPECT_GT(view.verticalScrollBar()->maximum(), 0);
}
