// What a page pulls in draws on one budget per page, and a page opened from
// the search shows, and enters the history, exactly as it would from the
// contents.

#include "HelpViewerTestSupport.h"

#include "help/engine/HelpSearch.h"
#include "help/viewer/PageMeasure.h"

#include <pugixml.hpp>

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <QTextDocument>

using namespace helptest;

namespace {

// Lays the whole page out, so that every picture it holds has been asked for.
void layOut(HtmlView& view)
{
    view.document()->setTextWidth(600);
    (void)view.document()->documentLayout()->documentSize();
}

QByteArray repeated(const QByteArray& pattern, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += QByteArray(pattern).replace("%N", QByteArray::number(i));
    return out;
}

}  // namespace

// Forty URLs of one picture: each is a picture of its own to Qt, so they
// draw on the budget one by one, and those past it are blank.
TEST_F(HelpWindowTest, ThePicturesOfAPageDrawOnOneBudget)
{
    QImage mid(1000, 1000, QImage::Format_RGB32);
    mid.fill(Qt::darkCyan);
    ASSERT_TRUE(mid.save(folder + "/mid.png", "PNG"));
    writeFile(folder + "/pictures.htm", page("P", repeated("<img src=\"mid.png?%N\">", 40)));
    QImage huge(6000, 6000, QImage::Format_Mono);
    huge.fill(0);
    ASSERT_TRUE(huge.save(folder + "/huge.png", "PNG"));

    HtmlView view;
    view.setHelpFolder(folder);
    for (int round = 0; round < 2; ++round) {
        // Each page starts from a whole budget.
        view.LoadPage(folder + "/pictures.htm");
        layOut(view);
        const HtmlView::ResourceUse& use = view.resourceUse();
        EXPECT_EQ(use.resources, 40);
        EXPECT_LE(use.pixels, HtmlView::kMaxPixels);
        EXPECT_EQ(use.pixels, qint64(HtmlView::kMaxPixels / 1000000) * 1000000);
        int blank = 0;
        for (int i = 0; i < 40; ++i) {
            const QImage kept = view.document()
                                    ->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("mid.png?%1").arg(i)))
                                    .value<QImage>();
            blank += kept.size() == QSize(1, 1);
        }
        EXPECT_EQ(blank, 40 - int(HtmlView::kMaxPixels / 1000000));
    }

    // A picture bigger than the whole budget shows blank, also on its own page.
    view.LoadPage(folder + "/huge.png");
    layOut(view);
    EXPECT_EQ(view.resourceUse().pixels, 0);
    EXPECT_EQ(view.resourceUse().resources, 1);
}

// Qt draws pictures as pixmaps: one handed over as an image is converted
// again on every layout and paint, seconds each for a big one. A picture
// is handed over converted, once, and the document keeps it; one past the
// page's pixel budget (a 5000 x 5000 picture) shows blank, never decoded.
TEST_F(HelpWindowTest, PicturesAreConvertedOnceAndThoseOverTheBudgetShowBlank)
{
    QImage huge(5000, 5000, QImage::Format_Mono);
    huge.fill(1);
    ASSERT_TRUE(huge.save(folder + "/huge.png", "PNG"));
    ASSERT_LT(QFileInfo(folder + "/huge.png").size(), 100 * 1024);
    QImage big(3000, 3000, QImage::Format_Mono);
    big.fill(1);
    ASSERT_TRUE(big.save(folder + "/big.png", "PNG"));
    ASSERT_LE(3000 * 3000, HtmlView::kMaxPixels);
    writeFile(folder + "/huge.htm", page("Huge", "<p><img src=\"huge.png\"></p>"));
    writeFile(folder + "/big.htm", page("Big", "<p><img src=\"big.png\"></p>"));

    HtmlView view;
    view.setHelpFolder(folder);
    view.resize(460, 370);
    view.LoadPage(folder + "/big.htm");
    ASSERT_TRUE(view.shown(folder + "/big.htm"));
    layOut(view);
    const auto kept = [&](const char* name) {
        return view.document()->resource(QTextDocument::ImageResource, QUrl(QLatin1String(name)));
    };
    ASSERT_EQ(kept("big.png").typeId(), QMetaType::QPixmap);
    const QPixmap shown = kept("big.png").value<QPixmap>();
    EXPECT_EQ(shown.size(), QSize(3000, 3000));
    EXPECT_EQ(view.resourceUse().pixels, 3000 * 3000);
    // Painted and scrolled, the page draws the one pixmap it was handed.
    (void)view.grab();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
    (void)view.grab();
    EXPECT_EQ(kept("big.png").value<QPixmap>().cacheKey(), shown.cacheKey());
    EXPECT_EQ(view.resourceUse().resources, 1);

    view.LoadPage(folder + "/huge.htm");
    ASSERT_TRUE(view.shown(folder + "/huge.htm"));
    layOut(view);
    ASSERT_EQ(kept("huge.png").typeId(), QMetaType::QPixmap);
    EXPECT_EQ(kept("huge.png").value<QPixmap>().size(), QSize(1, 1));
    EXPECT_EQ(view.resourceUse().pixels, 0);
}

// A linked style sheet is not seen by the page's measure, so what it says
// of no-wrap is taken out: Qt would lay out a long no-wrap run for seconds.
TEST_F(HelpWindowTest, ALinkedSheetMakesNoTextNoWrap)
{
    writeFile(folder + "/wrap.css", "span.k { color: red; White-Space: NoWrap }\n");
    writeFile(folder + "/linked.htm",
              "<html><head><title>L</title><link rel=\"stylesheet\" href=\"wrap.css\"></head><body><p><span "
              "class=k>" +
                  QByteArray("ab ").repeated(160000) + "</span></p></body></html>");
    HtmlView view;
    view.setHelpFolder(folder);
    view.LoadPage(folder + "/linked.htm");
    ASSERT_TRUE(view.shown(folder + "/linked.htm"));
    const QString sheet = view.document()->resource(QTextDocument::StyleSheetResource, QUrl("wrap.css")).toString();
    EXPECT_EQ(sheet, "span.k { color: red; White-Space: normal }\n");
    layOut(view);
    EXPECT_GT(view.document()->size().height(), 1000);  // wrapped, into many lines
}

TEST_F(HelpWindowTest, StyleSheetsAndTheirImportsDrawOnTheBudget)
{
    // 200 links to one sheet of 200 KB: Qt parses each URL's sheet anew. Each
    // link is closed by its "/": Qt's reader nests an unclosed <link> in the
    // one before, and the measure refuses 200 levels before any sheet loads.
    const QByteArray rule = "p.x { color: #123456; margin: 1px; }\n";
    writeFile(folder + "/big.css", rule.repeated(200 * 1024 / rule.size()));
    writeFile(folder + "/links.htm",
              "<html><head>" + repeated("<link rel=\"stylesheet\" type=\"text/css\" href=\"big.css?%N\"/>", 200) +
                  "</head><body><p class=\"x\">Linked</p></body></html>");
    // A sheet of 3,000 imports, each of the sheet itself under another URL.
    writeFile(folder + "/imports.css", repeated("@import url(\"imports.css?%N\");\n", 3000) + "p { color: red; }\n");
    writeFile(folder + "/imports.htm",
              "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"imports.css\"></head>"
              "<body><p>Imported</p></body></html>");
    // A few imports are followed.
    writeFile(folder + "/small.css", "p { color: blue; }\n");
    writeFile(folder + "/few.css", repeated("@import url(\"small.css?%N\");\n", 5));
    writeFile(folder + "/few.htm",
              "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"few.css\"></head>"
              "<body><p>Few</p></body></html>");

    HtmlView view;
    view.setHelpFolder(folder);
    view.LoadPage(folder + "/links.htm");
    EXPECT_TRUE(view.toPlainText().contains("Linked"));
    EXPECT_LE(view.resourceUse().sheetBytes, HtmlView::kMaxSheetBytes);
    EXPECT_GT(view.resourceUse().sheetBytes, HtmlView::kMaxSheetBytes / 2);

    view.LoadPage(folder + "/imports.htm");
    EXPECT_TRUE(view.toPlainText().contains("Imported"));
    EXPECT_EQ(view.resourceUse().imports, 0);
    EXPECT_EQ(view.resourceUse().sheetBytes, 0);

    view.LoadPage(folder + "/few.htm");
    EXPECT_EQ(view.resourceUse().imports, 5);
    EXPECT_EQ(view.resourceUse().resources, 6);
}

// 21,000 hits would add 21,000 marks, past what the view lays out: the
// page the contents show is shown from the search too, unmarked. A page
// the view refuses even unmarked gets no history entry.
TEST_F(HelpWindowTest, APageOfManyHitsShowsFromTheSearch)
{
    writeFile(folder + "/twtoc.xml", R"(<helpbook>
  <page name="Start" source="QM27DTUtility.htm"/>
  <page name="Many" source="many.htm"/>
  <page name="Refused" source="refused.htm"/>
</helpbook>)");
    writeFile(folder + "/twindex.xml", "<helpindex/>");
    writeFile(folder + "/QM27DTUtility.htm", page("Start", "<p>Start</p>"));
    writeFile(folder + "/many.htm", page("Many", repeated("<p>" + QByteArray("zz ").repeated(100) + "</p>\n", 210)));
    writeFile(folder + "/refused.htm",
              page("Refused", "<p>zz</p>" + QByteArray("<p>x</p>").repeated(int(help::kMaxPageWeight))));
    TomewiseViewer* v = run(folder);
    ASSERT_NE(v, nullptr);
    const int entries = v->History.count();

    v->OpenSearch("zz");
    ASSERT_EQ(v->SearchList->ListCount(), 2);
    EXPECT_EQ(v->HelpView->currentFile(), folder + "/many.htm");
    EXPECT_TRUE(v->HelpView->toPlainText().contains("zz zz"));
    EXPECT_EQ(dialogs.shown, QStringList());
    EXPECT_EQ(v->History.count(), entries + 1);
    EXPECT_EQ(v->History.entries()[v->HistoryNum].title, "Many");

    // Chosen from the list: shown again, with an entry of its own.
    v->SearchList->setListIndex(0);
    EXPECT_EQ(v->HelpView->currentFile(), folder + "/many.htm");
    EXPECT_EQ(v->History.count(), entries + 2);

    v->SearchList->setListIndex(1);
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(v->HelpView->currentFile(), folder + "/many.htm");
    EXPECT_EQ(v->History.count(), entries + 2);
}

// A search reads at most a bounded total of page bytes: 300 pages of
// 16 MiB each (sparse files, next to nothing on disk) would take it many
// seconds. Past the budget it searches names only, and says so under the
// results; three such pages are searched whole.
TEST_F(HelpWindowTest, ASearchReadsABoundedTotalAndSaysWhenItStopped)
{
    constexpr qint64 pageBytes = help::kMaxHelpFileBytes;
    const auto book = [&](int pages) {
        const QString at = testsupport::freshFolder(QStringLiteral("book%1").arg(pages)) + "/Help";
        QDir().mkpath(at);
        QByteArray toc = "<helpbook>\n<page name=\"Start\" source=\"QM27DTUtility.htm\"/>\n";
        for (int n = 0; n < pages; ++n) {
            QFile f(at + QStringLiteral("/p%1.htm").arg(n));
            if (!f.open(QIODevice::WriteOnly) || !f.resize(pageBytes) || !f.seek(pageBytes - 6) ||
                f.write("zebra\n") != 6)
                return QString();
            // The last page's name holds the word too.
            toc += "<page name=\"" + QByteArray(n == pages - 1 ? "Zebra crossing" : "Page") + "\" source=\"p" +
                   QByteArray::number(n) + ".htm\"/>\n";
        }
        writeFile(at + "/twtoc.xml", toc + "</helpbook>\n");
        writeFile(at + "/twindex.xml", "<helpindex/>");
        writeFile(at + "/QM27DTUtility.htm", page("Start", "<p>Start, and a zebra</p>"));
        return at;
    };
    const QString many = book(300);
    const QString few = book(3);
    ASSERT_FALSE(many.isEmpty());
    ASSERT_FALSE(few.isEmpty());

    pugi::xml_document toc;
    ASSERT_TRUE(toc.load_file(QFile::encodeName(many + "/twtoc.xml").constData()));
    const help::SearchOutcome stopped = help::SearchTOC(&toc, many, "zebra", true);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_GE(stopped.bytesRead, help::kMaxSearchBytes);
    EXPECT_LE(stopped.bytesRead, help::kMaxSearchBytes + pageBytes);
    // The start page, the pages read before the budget ran out, and the name of the last.
    EXPECT_EQ(stopped.hits.size(), 1 + stopped.bytesRead / pageBytes + 1);
    EXPECT_EQ(stopped.hits.last().name, "Zebra crossing");

    ASSERT_TRUE(toc.load_file(QFile::encodeName(few + "/twtoc.xml").constData()));
    const help::SearchOutcome whole = help::SearchTOC(&toc, few, "zebra", true);
    EXPECT_FALSE(whole.stopped);
    // The last page is found by its name, and not read.
    EXPECT_GE(whole.bytesRead, 2 * pageBytes);
    EXPECT_LT(whole.bytesRead, 2 * pageBytes + 4096);
    EXPECT_EQ(whole.hits.size(), 4);

    // The window says so under the results, with results and without.
    TomewiseViewer* v = run(many);
    ASSERT_NE(v, nullptr);
    v->OpenSearch("zebra");
    EXPECT_EQ(v->SearchList->ListCount(), stopped.hits.size());
    EXPECT_EQ(v->StatusLabel->text(), help::searchStoppedText(stopped.bytesRead, true));
    EXPECT_EQ(v->StatusLabel->text(), "The search stopped after 64 MB; some pages were not searched.");
    v->OpenSearch("quagga");
    EXPECT_EQ(v->SearchList->ListCount(), 0);
    EXPECT_EQ(v->StatusLabel->text(), "No matches in the pages searched; the search stopped after 64 MB.");
}

// The page measure cannot see how tall a picture without a declared height
// is, nor what a linked sheet gives: the view keeps each to what the page's
// height bound leaves. A picture 40 x 100,000 shown 30 times (its height
// scaled up by a declared width) and a linked sheet of 100,000-pixel margins
// would have hung the layout; a short picture and a plain sheet are used.
TEST_F(HelpWindowTest, TallPicturesAndLinkedSheetsAreKeptToThePagesHeight)
{
    QImage tall(40, 100000, QImage::Format_Mono);
    tall.fill(0);
    ASSERT_TRUE(tall.save(folder + "/tall.png", "PNG"));
    QImage small(40, 40, QImage::Format_Mono);
    small.fill(0);
    ASSERT_TRUE(small.save(folder + "/small.png", "PNG"));
    writeFile(folder + "/tall.htm", page("P", repeated("<p><img src=\"tall.png\" width=400></p>", 30) +
                                                  "<p><img src=\"small.png\" width=400></p>"));
    writeFile(folder + "/wide.css", "p { margin-top: 100000px }");
    writeFile(folder + "/plain.css", "p { margin-top: 20px; color: #333 }");
    writeFile(folder + "/sheets.htm",
              "<html><head><link rel=stylesheet type=\"text/css\" href=\"wide.css\">"
              "<link rel=stylesheet type=\"text/css\" href=\"plain.css\"></head><body>" +
                  repeated("<p>x</p>", 100) + "</body></html>");

    HtmlView view;
    view.setHelpFolder(folder);
    view.LoadPage(folder + "/tall.htm");
    layOut(view);
    const auto picture = [&](const char* name) {
        return view.document()->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
    };
    EXPECT_LT(picture("tall.png").height(), 1000);  // blank
    EXPECT_EQ(picture("small.png").height(), 40);
    EXPECT_LT(view.document()->documentLayout()->documentSize().height(), help::kMaxPageHeight);

    view.LoadPage(folder + "/sheets.htm");
    layOut(view);
    EXPECT_TRUE(view.document()->resource(QTextDocument::StyleSheetResource, QUrl("wide.css")).toString().isEmpty());
    EXPECT_FALSE(view.document()->resource(QTextDocument::StyleSheetResource, QUrl("plain.css")).toString().isEmpty());
    EXPECT_LT(view.document()->documentLayout()->documentSize().height(), 100000);
}
