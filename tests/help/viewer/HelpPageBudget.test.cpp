// What a page pulls in draws on one budget per page, and a page opened from
// the search shows, and enters the history, exactly as it would from the
// contents.

#include "HelpViewerTestSupport.h"

#include "help/engine/HelpSearch.h"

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
        // Each page starts from a whole budget; it is shown after its check.
        view.LoadPage(folder + "/pictures.htm");
        ASSERT_TRUE(waitUntil([&] { return !view.checking(); }, std::chrono::seconds(60)));
        ASSERT_TRUE(view.shown(folder + "/pictures.htm"));
        layOut(view);
        const HtmlView::ResourceUse& use = view.resourceUse();
        EXPECT_EQ(use.resources, 40);
        EXPECT_LE(use.pixels, help::LayoutGate::kMaxPixels);
        EXPECT_EQ(use.pixels, qint64(help::LayoutGate::kMaxPixels / 1000000) * 1000000);
        int blank = 0;
        for (int i = 0; i < 40; ++i) {
            const QImage kept = view.document()
                                    ->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("mid.png?%1").arg(i)))
                                    .value<QImage>();
            blank += kept.size() == QSize(1, 1);
        }
        EXPECT_EQ(blank, 40 - int(help::LayoutGate::kMaxPixels / 1000000));
    }

    // A picture bigger than the whole budget shows blank, also on its own page.
    view.LoadPage(folder + "/huge.png");
    ASSERT_TRUE(settled(view));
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
    ASSERT_LE(3000 * 3000, help::LayoutGate::kMaxPixels);
    writeFile(folder + "/huge.htm", page("Huge", "<p><img src=\"huge.png\"></p>"));
    writeFile(folder + "/big.htm", page("Big", "<p><img src=\"big.png\"></p>"));

    HtmlView view;
    view.setHelpFolder(folder);
    view.resize(460, 370);
    view.LoadPage(folder + "/big.htm");
    ASSERT_TRUE(waitUntil([&] { return !view.checking(); }, std::chrono::seconds(60)));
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
    ASSERT_TRUE(settled(view));
    ASSERT_TRUE(view.shown(folder + "/huge.htm"));
    layOut(view);
    ASSERT_EQ(kept("huge.png").typeId(), QMetaType::QPixmap);
    EXPECT_EQ(kept("huge.png").value<QPixmap>().size(), QSize(1, 1));
    EXPECT_EQ(view.resourceUse().pixels, 0);
}

// Generated manuals link a theme sheet that imports its base sheet (Sphinx's
// pydoctheme.css imports default.css). Qt asks for an import's name against
// the page, not the sheet; the check is answered so, and the view is given
// just the sheets the check laid out.
TEST_F(HelpWindowTest, ASheetThatImportsAnotherIsCheckedWithIt)
{
    QDir(folder).mkpath("lib");
    QDir(folder).mkpath("_static");
    writeFile(folder + "/_static/theme.css",
              "@import url(\"base.css\");\n@import 'gone.css' screen;\np { color: blue; }\n");
    writeFile(folder + "/lib/base.css", "h1 { color: red; }\n");
    writeFile(folder + "/_static/base.css", "h1 { color: green; }\n");
    writeFile(
        folder + "/lib/page.htm",
        "<html><head><title>T</title><link rel=\"stylesheet\" type=\"text/css\" href=\"../_static/theme.css\"></head>"
        "<body><h1>Themed</h1><p>Text</p></body></html>");
    HtmlView view;
    view.setHelpFolder(folder);
    view.LoadPage(folder + "/lib/page.htm");
    ASSERT_TRUE(waitUntil([&] { return !view.checking(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(view.shown(folder + "/lib/page.htm"));
    EXPECT_EQ(view.checksStarted(), 1);
    EXPECT_EQ(view.resourceUse().resources, 3);  // theme.css, lib/base.css, the missing gone.css
    const QString imported = view.document()->resource(QTextDocument::StyleSheetResource, QUrl("base.css")).toString();
    EXPECT_EQ(imported, "h1 { color: red; }\n");
}

// A linked style sheet that makes a long run of text no-wrap: the check
// lays it out as Qt does, with the sheet as it is (not rewritten to wrap),
// and the page is shown when Qt lays it out within the limit.
TEST_F(HelpWindowTest, ALinkedNoWrapSheetIsLaidOutByTheCheckAsItIs)
{
    writeFile(folder + "/wrap.css", "span.k { color: red; White-Space: NoWrap }\n");
    writeFile(folder + "/linked.htm",
              "<html><head><title>L</title><link rel=\"stylesheet\" type=\"text/css\" "
              "href=\"wrap.css\"></head><body><p><span "
              "class=k>" +
                  QByteArray("ab ").repeated(20000) + "</span></p></body></html>");
    HtmlView view;
    view.setHelpFolder(folder);
    QStringList errors;
    QObject::connect(&view, &HtmlView::error, [&](int, const QString& message) { errors << message; });
    view.LoadPage(folder + "/linked.htm");
    EXPECT_TRUE(view.checking(folder + "/linked.htm"));
    ASSERT_TRUE(waitUntil([&] { return !view.checking(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(view.shown(folder + "/linked.htm")) << errors.join(u'\n').toStdString();
    EXPECT_EQ(view.checksStarted(), 1);
    const QString sheet = view.document()->resource(QTextDocument::StyleSheetResource, QUrl("wrap.css")).toString();
    EXPECT_EQ(sheet, "span.k { color: red; White-Space: NoWrap }\n");
}

TEST_F(HelpWindowTest, StyleSheetsAndTheirImportsDrawOnTheBudget)
{
    // 200 links to one sheet of 200 KB: Qt parses each URL's sheet anew.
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
    view.setCheckLimits(kCheckCpuMs, help::PageLayoutCheck::kMemoryBytes);
    const auto load = [&](const QString& file) {
        view.LoadPage(file);
        ASSERT_TRUE(waitUntil([&] { return !view.checking(); }, std::chrono::seconds(60)));
        ASSERT_TRUE(view.shown(file));
    };
    load(folder + "/links.htm");
    EXPECT_TRUE(view.toPlainText().contains("Linked"));
    EXPECT_LE(view.resourceUse().sheetBytes, help::LayoutGate::kMaxSheetBytes);
    EXPECT_GT(view.resourceUse().sheetBytes, help::LayoutGate::kMaxSheetBytes / 2);

    load(folder + "/imports.htm");
    EXPECT_TRUE(view.toPlainText().contains("Imported"));
    EXPECT_EQ(view.resourceUse().imports, 0);
    EXPECT_EQ(view.resourceUse().sheetBytes, 0);

    load(folder + "/few.htm");
    EXPECT_EQ(view.resourceUse().imports, 5);
    EXPECT_EQ(view.resourceUse().resources, 6);
}

// 21,000 hits add 21,000 marks: the marked page is checked before it is
// shown, and gets its history entry when it is. A page the check refuses
// even unmarked gets no history entry.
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
    writeFile(folder + "/refused.htm", page("Refused", "<p>zz</p>" + QByteArray("<p>x</p>").repeated(400000)));
    TomewiseViewer* v = run(folder);
    ASSERT_NE(v, nullptr);
    const int entries = v->History.count();
    const auto settled = [&] { return waitUntil([&] { return !v->HelpView->checking(); }, std::chrono::seconds(60)); };

    v->OpenSearch("zz");
    ASSERT_TRUE(settled());
    ASSERT_EQ(v->SearchList->ListCount(), 2);
    EXPECT_EQ(v->HelpView->currentFile(), folder + "/many.htm");
    // Marked when the check lets the marked page through, else unmarked:
    // every hit is on the page either way.
    EXPECT_EQ(v->HelpView->toPlainText().count("zz", Qt::CaseInsensitive), 21000);
    EXPECT_EQ(dialogs.shown, QStringList());
    EXPECT_EQ(v->History.count(), entries + 1);
    EXPECT_EQ(v->History.entries()[v->HistoryNum].title, "Many");

    // Chosen from the list: shown again, with an entry of its own.
    v->SearchList->setListIndex(0);
    ASSERT_TRUE(settled());
    EXPECT_EQ(v->HelpView->currentFile(), folder + "/many.htm");
    EXPECT_EQ(v->History.count(), entries + 2);

    v->SearchList->setListIndex(1);
    ASSERT_TRUE(settled());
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
    settledAll();
    EXPECT_EQ(v->SearchList->ListCount(), stopped.hits.size());
    EXPECT_EQ(v->StatusLabel->text(), help::searchStoppedText(stopped.bytesRead, true));
    EXPECT_EQ(v->StatusLabel->text(), "The search stopped after 64 MB; some pages were not searched.");
    v->OpenSearch("quagga");
    settledAll();
    EXPECT_EQ(v->SearchList->ListCount(), 0);
    EXPECT_EQ(v->StatusLabel->text(), "No matches in the pages searched; the search stopped after 64 MB.");
}

// A linked sheet of 100,000-pixel margins, or 30 pictures each a million
// pixels tall at their declared width, would make the page taller than
// Qt's layout ever ends in the view: the check stops it at its limit or
// refuses it by its height, and it is never handed to the view. The check
// is given each picture once, as the view's document is, not a blank for
// each place past the page's budget. Short pictures and a plain sheet are
// shown.
TEST_F(HelpWindowTest, TallPicturesAndLinkedSheetsAreRefusedByTheCheck)
{
    QImage tall(40, 100000, QImage::Format_Mono);
    tall.fill(0);
    ASSERT_TRUE(tall.save(folder + "/tall.png", "PNG"));
    QImage small(40, 40, QImage::Format_Mono);
    small.fill(0);
    ASSERT_TRUE(small.save(folder + "/small.png", "PNG"));
    writeFile(folder + "/tall.htm", page("P", repeated("<p><img src=\"tall.png\" width=400></p>", 30) +
                                                  "<p><img src=\"small.png\" width=400></p>"));
    writeFile(folder + "/small.htm", page("S", repeated("<p><img src=\"small.png\" width=400></p>", 30)));
    writeFile(folder + "/wide.css", "p { margin-top: 100000px }");
    writeFile(folder + "/plain.css", "p { margin-top: 20px; color: #333 }");
    const auto linking = [](const QByteArray& sheets) {
        QByteArray links;
        for (const QByteArray& sheet : sheets.split(' '))
            links += "<link rel=stylesheet type=\"text/css\" href=\"" + sheet + "\">";
        return "<html><head>" + links + "</head><body>" + repeated("<p>x</p>", 100) + "</body></html>";
    };
    writeFile(folder + "/sheets.htm", linking("wide.css plain.css"));
    writeFile(folder + "/plain.htm", linking("plain.css"));

    HtmlView view;
    view.setHelpFolder(folder);
    QStringList errors;
    QObject::connect(&view, &HtmlView::error, [&](int, const QString& message) { errors << message; });
    const struct {
        const char* file;
        bool checked;
        bool shown;
    } cases[] = {
        {"small.htm", true, true},
        {"plain.htm", true, true},
        {"sheets.htm", true, false},
        {"tall.htm", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        errors.clear();
        const int checks = view.checksStarted();
        const QString file = folder + "/" + c.file;
        view.LoadPage(file);
        ASSERT_TRUE(waitUntil([&] { return !view.checking(); }, std::chrono::seconds(60)));
        EXPECT_EQ(view.checksStarted(), checks + (c.checked ? 1 : 0));
        EXPECT_EQ(view.shown(file), c.shown);
        if (c.shown) {
            EXPECT_TRUE(errors.isEmpty());
            layOut(view);
            EXPECT_LT(view.document()->documentLayout()->documentSize().height(), 100000);
        } else {
            EXPECT_EQ(errors, QStringList{"The file is not shown, because it takes too long to lay out: " + file});
        }
    }
}
