// The full-text search's quick path (one path check and one read per page, a
// folded byte filter before the strip) against the plain way of the same
// search: each page resolved by the window's own check, read whole, stripped
// and compared as text. Both must name the same pages in the same order for
// every search text, on the shipped book, a generated book and the fuzz
// corpus taken as pages.

#include "help/engine/HelpRouting.h"
#include "help/engine/HelpSearch.h"

#include "tests/support/TestHome.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtGlobal>

using namespace help;

namespace {

using testsupport::writeFile;

QString attribute(const pugi::xml_node& node, const char* name)
{
    return QString::fromUtf8(node.attribute(name).value());
}

// The search as the plain way does it, kept only here as the reference.
QStringList plainSearch(const pugi::xml_document& toc, const QString& folder, const QString& text)
{
    QStringList found;
    for (const pugi::xpath_node& n : toc.select_nodes("//page")) {
        const pugi::xml_node page = n.node();
        const QString source = attribute(page, "source");
        bool hit = attribute(page, "name").contains(text, Qt::CaseInsensitive) ||
                   attribute(page, "key").contains(text, Qt::CaseInsensitive) ||
                   attribute(page, "desc").contains(text, Qt::CaseInsensitive);
        if (!hit && help::classifySource(source) == help::SourceKind::HelpPath) {
            const help::ResolvedPath file = help::resolveHelpPath(folder, source);
            QFile f(file.path);
            if (file.status == help::ResolvedPath::Status::Ok && f.size() <= help::kMaxHelpFileBytes &&
                f.open(QIODevice::ReadOnly))
                hit = StripHTML(QString::fromUtf8(f.readAll())).contains(text, Qt::CaseInsensitive);
        }
        if (hit)
            found << attribute(page, "name") + " | " + source;
    }
    return found;
}

QStringList quickSearch(const pugi::xml_document& toc, const QString& folder, const QString& text)
{
    QStringList found;
    const SearchOutcome outcome = SearchTOC(&toc, folder, text, true);
    for (const SearchHit& h : outcome.hits)
        found << h.name + " | " + h.source;
    return found;
}

// Texts that take every road of the quick path: plain words, texts the
// filter leaves to the exact way (blanks, "&", quotes, "-", letters outside
// ASCII), letters a Kelvin sign or a long s folds onto, reference names,
// tag text, one letter, and texts on no page.
QStringList fixedTexts()
{
    return {"volt",        "VOLT",
            "meter",       "special",
            "plain",       "kilohertz",
            "amplifier",   "5*3",
            "password",    "root:",
            "zzz",         "it's",
            "(volt",       "volt.*",
            "café",        "CAFÉ",
            "eacute",      "&eacute;",
            "&EACUTE;",    "meter & ",
            "& -",         "-",
            "\"",          "'",
            " ",           "  x",
            "k",           "s",
            "kelvin",      "SS",
            "ks",          "ſ",
            "\u212A",      "\u00ae",
            "\u2013",      "\u2014",
            "amp",         "amp;",
            "&amp",        "body",
            "<body",       "p class",
            "class",       "href",
            "<",           ">",
            ";",           "#",
            "#8482",       "firmware",
            "bootloader",  "module",
            "serial port", "help",
            "Page",        "page 3",
            "needle",      "needle at the end",
            "a",           "e",
            "x",           "quixotrophy",
            "e;e;",        QString(300, u'a')};
}

// Pieces of each page, as the fuzz target probes: stretches of its stripped
// text and of its bytes, in both letter cases.
QStringList probesOf(const QByteArray& bytes)
{
    const QString text = StripHTML(QString::fromUtf8(bytes));
    QStringList probes;
    for (const qsizetype at : {qsizetype(0), text.size() / 3, text.size() / 2, text.size() - 7}) {
        for (const qsizetype length : {1, 3, 6, 12}) {
            const QString piece = text.mid(std::max<qsizetype>(0, at), length);
            if (piece.trimmed().isEmpty())
                continue;
            probes << piece << piece.toUpper() << piece.simplified().section(u' ', 0, 0);
        }
    }
    probes << QString::fromLatin1(bytes.mid(bytes.size() / 2, 4)) << QString::fromLatin1(bytes.left(5));
    probes.removeAll(QString());
    probes.removeDuplicates();
    return probes;
}

void expectSameResults(const pugi::xml_document& toc, const QString& folder, const QStringList& texts)
{
    for (const QString& text : texts)
        EXPECT_EQ(quickSearch(toc, folder, text), plainSearch(toc, folder, text)) << text.toStdString();
}

// A book with every page of the corpus folders and the pages below, one page
// element each, in the order given.
struct Book {
    QString folder;
    pugi::xml_document toc;
    QStringList texts;
};

void addPages(Book& book, const QList<QPair<QString, QByteArray>>& pages)
{
    QByteArray xml = "<helpbook>\n";
    int n = 0;
    for (const auto& [name, bytes] : pages) {
        const QString source = QStringLiteral("pages/%1.htm").arg(n++);
        writeFile(book.folder + "/" + source, bytes);
        xml += "<page name=\"page " + QByteArray::number(n) + "\" source=\"" + source.toUtf8() + "\"/>\n";
        book.texts << probesOf(bytes);
    }
    xml += "</helpbook>\n";
    ASSERT_TRUE(book.toc.load_buffer(xml.constData(), size_t(xml.size())));
    book.texts << fixedTexts();
    book.texts.removeDuplicates();
}

}  // namespace

TEST(HelpSearchFilter, ShippedBookGivesThePlainResults)
{
    const QString folder = testsupport::sourceDir() + "/resources/Help";
    pugi::xml_document toc;
    ASSERT_TRUE(toc.load_file(QFile::encodeName(folder + "/twtoc.xml").constData()));
    QStringList texts = fixedTexts();
    QDirIterator pages(folder, {"*.htm", "*.html"}, QDir::Files, QDirIterator::Subdirectories);
    while (pages.hasNext()) {
        QFile f(pages.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        texts << probesOf(f.readAll());
    }
    texts.removeDuplicates();
    expectSameResults(toc, folder, texts);
}

TEST(HelpSearchFilter, GeneratedBookGivesThePlainResults)
{
    Book book;
    book.folder = testsupport::freshFolder("filter-generated");
    QList<QPair<QString, QByteArray>> pages;
    const QByteArray pieces[] = {
        "<p class=\"volt\">",
        "Volt meter ",
        "&amp; ",
        "caf&eacute; ",
        "&EACUTE; &amp;eacute; ",
        "&mdash;&minus;-",
        "&#8482;&#039;&#39;",
        "\xE2\x84\xAA"
        "elvin ",  // KELVIN SIGN
        "cla\xC5\xBF"
        "s ",  // LONG S
        "<b>bo</b>ld ",
        "kilo<!-- x -->hertz ",
        "<unclosed ",
        "> stray ",
        "&quot;quoted&QUOT; ",
        "it's ",
        "\xC3\x28 broken utf-8 ",
        "SERIAL port ",
        "<BODY>",
        "firmware&#59; ",
        "&ampx; &; &#; ",
        "&eacute;e;e; ",  // a text whose first place in the bytes is half a reference
    };
    quint32 seed = 7;
    for (int n = 0; n < 48; ++n) {
        QByteArray page = n % 5 == 0 ? "<html><head><title>kilohertz volt</title></head><body>" : "";
        for (int k = 0; k < 30; ++k) {
            seed = seed * 1664525u + 1013904223u;
            page += pieces[(seed >> 16) % std::size(pieces)];
        }
        if (n % 7 == 3)
            page += "<p>needle at the end";
        pages.append({QString::number(n), page});
    }
    addPages(book, pages);
    expectSameResults(book.toc, book.folder, book.texts);
}

TEST(HelpSearchFilter, PagesReadInTwoPartsGiveThePlainResults)
{
    // A search may settle on a page's first 4 KB; each construct here is put
    // across that border at every offset, so a tag, a reference, "<body" or
    // the text itself is cut by it.
    Book book;
    book.folder = testsupport::freshFolder("filter-parts");
    const QByteArray constructs[] = {
        "<b class=\"volt\">volt</b>",
        "&eacute;volt",
        "caf&EACUTE;",
        "<body>volt",
        "vo<i>lt",
        "<unclosed volt",
        "&amp;volt&amp;",
        "e;e;e;",
        "&eacute;e;e;",
        "VOLT",
        "<bod",
        "<body>",
        "\xE2\x84\xAA"
        "elvin",
    };
    QList<QPair<QString, QByteArray>> pages;
    for (const QByteArray& construct : constructs) {
        for (int offset = 4096 - int(construct.size()) - 1; offset <= 4097; ++offset) {
            const bool withBody = offset % 2 == 0;
            QByteArray page = "<html><title>volt head</title>";
            if (withBody)
                page += "<body>";
            while (page.size() < offset)
                page += (page.size() % 9 == 0) ? '\n' : 'x';
            page.truncate(offset);
            page += construct;
            page += " tail text kelvin";
            pages.append({QString::number(offset), page});
        }
    }
    addPages(book, pages);
    book.texts = fixedTexts();
    book.texts << "tail text"
               << "head"
               << "elvin"
               << "kelvin"
               << "bod"
               << "lt"
               << "eac"
               << "eacu"
               << "cute;volt";
    expectSameResults(book.toc, book.folder, book.texts);
}

TEST(HelpSearchFilter, FuzzCorpusAsPagesGivesThePlainResults)
{
    Book book;
    book.folder = testsupport::freshFolder("filter-corpus");
    QList<QPair<QString, QByteArray>> pages;
    QDirIterator inputs(testsupport::sourceDir() + "/fuzz/corpus", QDir::Files, QDirIterator::Subdirectories);
    while (inputs.hasNext()) {
        QFile f(inputs.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        pages.append({f.fileName(), f.readAll()});
    }
    ASSERT_GT(pages.size(), 20);
    addPages(book, pages);
    expectSameResults(book.toc, book.folder, book.texts);
    // Each input alone, too, so a hit on one page can't hide a miss on another.
    for (const auto& [name, bytes] : pages) {
        const QString expected = StripHTML(QString::fromUtf8(bytes));
        for (const QString& probe : probesOf(bytes) + fixedTexts())
            EXPECT_EQ(pageHolds(bytes, probe), expected.contains(probe, Qt::CaseInsensitive))
                << name.toStdString() << " / " << probe.toStdString();
    }
}

TEST(HelpSearchFilter, PagesOutsideTheFolderStayUnread)
{
    Book book;
    book.folder = testsupport::freshFolder("filter-outside");
    const QString outside = testsupport::freshFolder("filter-elsewhere");
    writeFile(outside + "/secret.htm", "<body>password");
    writeFile(book.folder + "/sub/inner.htm", "<body>password inside");
    QDir().mkpath(book.folder + "/sub/deeper");
    ASSERT_TRUE(QFile::link(outside + "/secret.htm", book.folder + "/absolute-out.htm"));
    ASSERT_TRUE(
        QFile::link(QDir(book.folder).relativeFilePath(outside + "/secret.htm"), book.folder + "/relative-out.htm"));
    ASSERT_TRUE(QFile::link(outside, book.folder + "/outdir"));
    ASSERT_TRUE(QFile::link(book.folder + "/sub/inner.htm", book.folder + "/absolute-in.htm"));
    ASSERT_TRUE(QFile::link("deeper/../inner.htm", book.folder + "/sub/climb-in.htm"));
    const QString rootName = QFileInfo(book.folder).fileName();
    ASSERT_TRUE(book.toc.load_string(QStringLiteral(R"(<helpbook>
  <page name="absolute link out" source="absolute-out.htm"/>
  <page name="relative link out" source="relative-out.htm"/>
  <page name="folder link out" source="outdir/secret.htm"/>
  <page name="climbing" source="../filter-elsewhere/secret.htm"/>
  <page name="climbing back in" source="sub/../../%1/sub/inner.htm"/>
  <page name="absolute" source="%2/secret.htm"/>
  <page name="absolute link in" source="absolute-in.htm"/>
  <page name="link climbing in" source="sub/climb-in.htm"/>
  <page name="plain" source="sub/inner.htm"/>
</helpbook>)")
                                         .arg(rootName, outside)
                                         .toUtf8()
                                         .constData()));
    const QStringList expected = {"absolute link in | absolute-in.htm", "link climbing in | sub/climb-in.htm",
                                  "plain | sub/inner.htm"};
    EXPECT_EQ(quickSearch(book.toc, book.folder, "password"), expected);
    EXPECT_EQ(plainSearch(book.toc, book.folder, "password"), expected);
    // The same through a folder named by a link and by a path that climbs.
    const QString linked = testsupport::freshFolder("filter-link-root") + "/book";
    ASSERT_TRUE(QFile::link(book.folder, linked));
    EXPECT_EQ(quickSearch(book.toc, linked, "password"), expected);
    EXPECT_EQ(quickSearch(book.toc, book.folder + "/sub/..", "password"), expected);
}

namespace {

QStringList g_log;

void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message) { g_log << message; }

}  // namespace

TEST(HelpSearchFilter, PageOverTheShownSizeIsPassedOverWithALogLine)
{
    const QString folder = testsupport::freshFolder("filter-big");
    for (const auto& [name, size] :
         {std::pair{"at-cap.htm", help::kMaxHelpFileBytes}, std::pair{"over-cap.htm", help::kMaxHelpFileBytes + 1}}) {
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<body>");
        ASSERT_TRUE(f.resize(size - 16));  // a sparse run of NUL bytes
        ASSERT_TRUE(f.seek(size - 16));
        f.write("<p>bigword end\n");
        f.write("\n");
        f.close();
        ASSERT_EQ(QFileInfo(f.fileName()).size(), size);
    }
    pugi::xml_document toc;
    ASSERT_TRUE(toc.load_string(R"(<helpbook>
  <page name="at the cap" source="at-cap.htm"/>
  <page name="over the cap" source="over-cap.htm"/>
</helpbook>)"));
    g_log.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    const QStringList found = quickSearch(toc, folder, "bigword");
    qInstallMessageHandler(previous);
    EXPECT_EQ(found, QStringList{"at the cap | at-cap.htm"});
    ASSERT_EQ(g_log.size(), 1);
    EXPECT_TRUE(g_log.first().contains("over-cap.htm")) << g_log.first().toStdString();
}
