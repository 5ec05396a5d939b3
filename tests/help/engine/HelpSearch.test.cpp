/*
 * Follows a search from the typed text to the marked page. The text is first sorted into blank,
 * credits or search; SearchTOC then matches it against the page elements' attributes and, for a
 * full-text search, against the page files with their markup stripped. SearchHighlight reads a
 * found page and marks the hits. Throughout, the text is taken literally and without regard to
 * letter case, known character references count as the characters they stand for, and files
 * outside the help folder stay unread.
 */
#include "help/engine/HelpSearch.h"
#include "help/engine/HelpRouting.h"

#include "tests/support/TestHome.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace help;

namespace {

using testsupport::writeFile;

// A small book: pages found by title, key, description and text, and
// sources that must never be read.
class SearchBook : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = testsupport::freshFolder("search-book");
        writeFile(m_folder + "/pages/volt.htm",
                  "<html><head><title>Volt</title></head>\n<body class=\"x\">\n<p>Volt meter &amp; "
                  "<a href=\"volt.htm\">more</a> caf&eacute; &REG; &EACUTE; &amp;eacute; &mdash; &minus;</p>\n"
                  "</body></html>");
        writeFile(m_folder + "/pages/head only.htm", "<html><head><title>kilohertz</title></head><body>x</body>");
        writeFile(m_folder + "/pages/tagged.htm", "<body><p class=\"amplifier\" title=\"5*3\">plain</p></body>");
        writeFile(m_folder + "/pages/plain.htm", "<body><p>nothing special</p></body>");
        writeFile(testsupport::testHome() + "/secret.htm", "<body>password</body>");
        ASSERT_TRUE(m_toc.load_string(R"(<helpbook>
  <page name="Volt page" source="pages/volt.htm"/>
  <chapter name="More">
    <page name="Keyed" source="pages/plain.htm" key="baud rate" desc=""/>
    <page name="Described" source="pages/plain.htm" desc="how to send firmware"/>
    <Chapter name="skipped by the list"><page name="Deep" source="pages/tagged.htm"/></Chapter>
  </chapter>
  <page name="Head" source="pages/head%20only.htm"/>
  <page name="Anchor" source="#volt"/>
  <page name="Web" source="https://example.org/volt"/>
  <page name="Script" source="TWScript:volt"/>
  <page name="Outside" source="../../secret.htm"/>
  <page name="Absolute" source="/etc/passwd"/>
</helpbook>)"));
    }

    // Gives the names of the hits in the order SearchTOC returned them, so comparing lists checks
    // order and repeats too. It also checks that each hit carries the searched text unchanged.
    QStringList names(const QString& text, bool fullText = true)
    {
        const SearchOutcome outcome = SearchTOC(&m_toc, m_folder, text, fullText);
        QStringList found;
        for (const SearchHit& h : outcome.hits) {
            EXPECT_EQ(h.text, text);
            found << h.name;
        }
        return found;
    }

    QString m_folder;
    pugi::xml_document m_toc;
};

}  // namespace

TEST_F(SearchBook, FindsByTitleKeyDescriptionAndText)
{
    struct Case {
        QString text;
        QStringList found;
    };
    // "plain" shows what isn't matched: two elements have pages/plain.htm as their source, yet
    // only Deep, whose page text holds the word, is found. The source attribute is used to reach
    // the file, not searched.
    const Case cases[] = {
        {"volt", {"Volt page"}},              // title; the anchor's, web page's and script's files are never read
        {"BAUD", {"Keyed"}},                  // key, any letter case
        {"send firm", {"Described"}},         // description
        {"meter", {"Volt page"}},             // page text
        {"special", {"Keyed", "Described"}},  // two elements, one file: two rows
        {"plain", {"Deep"}},                  // a page the list skips is searched
        {"kilohertz", {}},                    // only before <body
        {"amplifier", {}},                    // only inside a tag
        {"5*3", {}},                          // a tag with a star in it is still a tag
        {"password", {}},                     // outside the help folder: never read
        {"root:", {}},
        {"zzz", {}},
        {"it's", {}},
        {"(volt", {}},
        {"volt.*", {}},
        {QString(10000, u'a'), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(c.text), c.found) << c.text.toStdString();
    EXPECT_EQ(names("meter", false), QStringList{});
    EXPECT_EQ(names("volt", false), QStringList{"Volt page"});
}

TEST_F(SearchBook, DecodesTheBooksCharacterReferences)
{
    struct Case {
        QString text;
        bool found;
    };
    // The references are decoded before the comparison. "meter & " matches through the decoded
    // &amp;, but "& -" doesn't: the hyphen that &minus; gives comes after the en dash, not after
    // an ampersand.
    const Case cases[] = {
        {"café", true},        {u"\u00ae"_qs, true},  // &REG; in any letter case
        {"&EACUTE;", true},                           // no reference: read as written
        {"&eacute;", true},                           // "&amp;eacute;" reads as the reference's text
        {"eacute", true},      {u"\u2013"_qs, true},  // &mdash; reads as an en dash
        {u"\u2014"_qs, false}, {"meter & ", true},   {"& -", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(c.text).contains("Volt page"), c.found) << c.text.toStdString();
}

TEST_F(SearchBook, MissingContentsDocumentGivesItsMessage)
{
    // A null document is accepted: no page is searched, and the message comes back in the outcome
    // beside an empty hit list.
    const SearchOutcome outcome = SearchTOC(nullptr, m_folder, "volt", true);
    EXPECT_TRUE(outcome.hits.isEmpty());
    EXPECT_EQ(outcome.error, kTocMissingText);
}

TEST(HelpSearch, SearchTextChecksComeInTheirOrder)
{
    struct Case {
        QString text;
        SearchRequest request;
    };
    // The text isn't trimmed. Up to two blanks count as blank while three are searched for, and
    // the credits phrase must be the whole text, in any letter case, so one leading blank turns it
    // into a plain search.
    const Case cases[] = {
        {"", SearchRequest::Blank},
        {" ", SearchRequest::Blank},
        {"  ", SearchRequest::Blank},
        {"   ", SearchRequest::Search},
        {"Tomewise CREDITS", SearchRequest::Credits},
        {" tomewise credits", SearchRequest::Search},
        {"volt", SearchRequest::Search},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classifySearchText(c.text), c.request) << '"' << c.text.toStdString() << '"';
}

TEST(HelpSearch, StripHtmlFollowsTheReferenceTable)
{
    struct Case {
        const char* html;
        QString text;
    };
    // Everything before the body tag is dropped and each tag becomes one blank, so a result's
    // leading blank is the body tag itself. "a < b and c > d" loses "< b and c >" as if it were a
    // tag and keeps three blanks: one from each side and one for the tag. Decoding is a single
    // pass, since &amp;amp; gives &amp; and not a bare ampersand, and a number's spelling counts:
    // &#039; is decoded, &#39; is left.
    const Case cases[] = {
        {"<title>x</title><BODY>a<b>b</b>", " a b "},
        {"no body <i>here</i>", "no body  here "},
        {"<body>&#34;&quot;&QUOT;&#039;&#39;&apos;", " \"\"\"'&#39;'"},
        {"<body>&Eacute;&eacute;&EACUTE;&SZLIG;&aelig;&AELIG;", u" \u00c9\u00e9&EACUTE;\u00df\u00e6&AELIG;"_qs},
        {"<body>&#8212;&mdash;&#8722;&minus;&#8482;", u" \u2013\u2013--\u2122"_qs},
        {"<body>&amp;amp; &AMP;copy; &copy", " &amp; &copy; &copy"},
        {"<body>a < b and c > d", " a   d"},
        {"<body>x <unclosed", " x <unclosed"},
        {"<body>&&eacute;&;&#;", u" &\u00e9&;&#;"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripHTML(QString::fromUtf8(c.html)), c.text) << c.html;
}

TEST(HelpSearch, ConvertSafeTextMakesEveryCharacterLiteral)
{
    // Each text would mean something else as a pattern: a repeat count, an inline option, quoting
    // marks. Capturing exactly t shows it was matched letter for letter.
    for (const QString& t : {QString("a{2}"), QString(".|\\$^*+?[()]{}"), QString("(?i)x"), QString("\\Q\\E")}) {
        const QRegularExpression re(ConvertSafeText(t));
        ASSERT_TRUE(re.isValid()) << t.toStdString();
        const auto m = re.match("--" + t + "--");
        ASSERT_TRUE(m.hasMatch()) << t.toStdString();
        EXPECT_EQ(m.captured(), t);
    }
    EXPECT_FALSE(QRegularExpression(ConvertSafeText("a{2}")).match("aa").hasMatch());
}

TEST(HelpSearch, HighlightMarksHitsInTheBodyTextOnly)
{
    // "volt" stands here in seven places, but only the paragraph's text and the link's text are
    // marked; title, attributes, script and style stay as they were.
    const QString page =
        "<html><head><title>Volt</title><style>p{}</style></head>\n<body>\n"
        "<p>Volt meter <a href=\"volt.htm\" title=\"volt\">volt</a>.</p>"
        "<script>var volt=1;</script><style>.volt{}</style></body></html>";
    // The mark holds the search text in capitals, not the page's own spelling, so Volt and volt
    // both turn into VOLT.
    const QString mark = kHighlightOpen + "VOLT" + kHighlightClose;
    const QString expected =
        "<html><head><title>Volt</title><style>p{}</style></head>\n<body>\n"
        "<p>" +
        mark + " meter <a href=\"volt.htm\" title=\"volt\">" + mark +
        "</a>.</p>"
        "<script>var volt=1;</script><style>.volt{}</style></body></html>";
    EXPECT_EQ(highlightPage("volt", page), expected);
    EXPECT_EQ(highlightPage("", page), "");
}

TEST(HelpSearch, HighlightReadsReferencesAsTheirCharacters)
{
    struct Case {
        QString text;
        QString html;
        QString marked;  // what the body becomes, with M for the mark
    };
    const Case cases[] = {
        {"café", "<body>caf&eacute; au lait", "<body>M au lait"},
        {"amp", "<body>a &amp; b", "<body>a &amp; b"},  // no mark inside a reference
        {"a & b", "<body>a &amp; b", "<body>M"},
        {"a{2}", "<body>aa a{2}", "<body>aa M"},  // braces are literal
        {"x", "no body: x", "no body: M"},        // a page without <body is marked throughout
        {"v", "<body><p title=v>v</p>", "<body><p title=v>M</p>"},
        {"v", "<body>v <v", "<body>M <v"},  // nothing is marked in a tag cut short
    };
    for (const Case& c : cases) {
        QString expected = c.marked;
        // Capitals come before escaping: "a & b" becomes "A & B" and then "A &amp; B", while the
        // other order would give &AMP;. Each capital M is replaced, so a case's other text must
        // have none.
        expected.replace("M", kHighlightOpen + c.text.toUpper().toHtmlEscaped() + kHighlightClose);
        EXPECT_EQ(highlightPage(c.text, c.html), expected) << c.text.toStdString();
    }
}

namespace {

// The tags of a page, in order, with every mark taken out; false when a mark
// is not closed before the next tag or holds markup.
bool tagsWithoutMarks(const QString& html, QStringList* tags)
{
    qsizetype i = 0;
    while (i < html.size()) {
        // Marks are looked for before tags, because a mark that itself starts with '<' would
        // otherwise be listed as a tag of the page.
        if (html.mid(i).startsWith(kHighlightOpen)) {
            const qsizetype close = html.indexOf(kHighlightClose, i + kHighlightOpen.size());
            if (close < 0)
                return false;
            const QString inside = html.mid(i + kHighlightOpen.size(), close - i - kHighlightOpen.size());
            // An angle bracket here means the mark swallowed a tag or the search text went in
            // unescaped.
            if (inside.contains(u'<') || inside.contains(u'>'))
                return false;
            i = close + kHighlightClose.size();
            continue;
        }
        if (html[i] == u'<') {
            const qsizetype end = html.indexOf(u'>', i);
            // A tag cut short ends the walk but isn't a failure; only a bad mark gives false.
            if (end < 0)
                break;
            *tags << html.mid(i, end - i + 1);
            i = end + 1;
            continue;
        }
        ++i;
    }
    return true;
}

}  // namespace

TEST(HelpSearch, HostileSearchTextsLeaveThePageWellFormed)
{
    // The page holds many of the hostile texts as ordinary text, among them $1, [x], (y) and a
    // bold tag written with references, so that there is something to mark. The stray closing span
    // is a tag of the page and has to survive as one.
    const QString page =
        "<html><head><title>t</title></head><body><p class='b'>A <b>bold</b> word, it's "
        "$1 \\1 span </span> &lt;b&gt; 100% [x] (y) {2}.</p></body></html>";
    QStringList pageTags;
    ASSERT_TRUE(tagsWithoutMarks(page, &pageTags));
    // Texts such as $1, \1 and $& would be expanded if they reached a replacement pattern, and the
    // long ones press on length.
    const QString hostile[] = {
        " ",
        "<b>",
        "</span>",
        "it's",
        "'",
        "\"",
        "$1",
        "\\1",
        "$&",
        "[x]",
        "(y)",
        "{2}",
        ".*",
        "&lt;",
        "<",
        ">",
        "&",
        "%",
        "b",
        "span",
        QString(10000, u'a'),
        QString("a").repeated(5000) + "<",
    };
    for (const QString& t : hostile) {
        const QString out = highlightPage(t, page);
        QStringList tags;
        ASSERT_TRUE(tagsWithoutMarks(out, &tags)) << t.left(20).toStdString();
        EXPECT_EQ(tags, pageTags) << t.left(20).toStdString();
    }
    // The text searched for goes into the page as text, never as markup.
    EXPECT_EQ(highlightPage("a&b\"", "<body>a&amp;b\""), "<body>" + kHighlightOpen + "A&amp;B&quot;" + kHighlightClose);
}

TEST(HelpSearch, HighlightOfAFileAndOfNoFile)
{
    const QString folder = testsupport::freshFolder("highlight-file");
    writeFile(folder + "/p.htm", "<body>Volt");
    EXPECT_EQ(SearchHighlight(folder, "volt", folder + "/p.htm"), "<body>" + kHighlightOpen + "VOLT" + kHighlightClose);
    EXPECT_EQ(SearchHighlight(folder, "volt", folder + "/missing.htm"), "");
    EXPECT_EQ(SearchHighlight(folder, "volt", ""), "");
}

TEST(HelpSearch, LargeAndBrokenPagesAreSearched)
{
    const QString folder = testsupport::freshFolder("large-page");
    QByteArray big = "<html><body>";
    // The needle comes after at least 5 MiB of filler, so a search that stopped early would miss
    // it.
    while (big.size() < 5 * 1024 * 1024)
        big += "<p class=\"x\">filler &amp; text <b>bold</b></p>\n";
    big += "<p>needle at the end";
    writeFile(folder + "/big.htm", big);
    writeFile(folder + "/broken.htm", "<body><p <<b>half <i a='>'>needle2 &#;&amp <unclosed needle3");
    EXPECT_TRUE(SearchPage(folder, "needle at the end", "big.htm"));
    // The %20 decodes to a trailing blank that's kept, so this names no file even though
    // broken.htm holds the word.
    EXPECT_FALSE(SearchPage(folder, "needle", "broken.htm%20"));
    EXPECT_TRUE(SearchPage(folder, "needle2", "broken.htm"));
    EXPECT_TRUE(SearchPage(folder, "needle3", "broken.htm"));
    EXPECT_FALSE(highlightPage("needle", QString::fromUtf8(big)).isEmpty());
}

TEST(HelpSearch, HelpSourcesStayInsideTheHelpFolder)
{
    const QString folder = testsupport::freshFolder("sources");
    // Each file's text is x, the text searched for below, so a false from SearchPage means the
    // file wasn't read, not that it didn't match.
    writeFile(folder + "/a b&c.htm", "<body>x");
    writeFile(folder + "/sub/p.htm", "<body>x");
    writeFile(testsupport::testHome() + "/outside.htm", "<body>x");
    QFile::link(testsupport::testHome() + "/outside.htm", folder + "/link.htm");
    QFile::link(folder + "/sub/p.htm", folder + "/inner.htm");
    struct Case {
        const char* source;
        bool resolves;
    };
    const Case cases[] = {
        {"a%20b%26c.htm", true},
        {"sub/p.htm", true},
        {"inner.htm", true},
        {"link.htm", false},  // a link that leads out
        {"../outside.htm", false},
        {"sub/../sub/p.htm", false},
        {"./sub/p.htm", false},
        {"/etc/passwd", false},
        {"sub//p.htm", false},
        {"sub", false},
        {"", false},
        {"missing.htm", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(help::resolveHelpPath(folder, c.source).status == help::ResolvedPath::Status::Ok, c.resolves)
            << c.source;
        // The search reads exactly the files the window would open.
        EXPECT_EQ(SearchPage(folder, "x", c.source), c.resolves) << c.source;
    }
}
