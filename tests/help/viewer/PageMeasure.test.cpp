/*
 * Checks which help pages and plain texts the measure accepts as quick to lay out, which it
 * refuses and for what reason, and that its counts do not fall below what Qt really builds. Many
 * tests fill a table of Case, wrap the markup with body() and hand the table to expectMeasures(),
 * which looks only at how the refusal starts. Others set the result of measurePage() beside a
 * QTextDocument, through builtByQt() or layOut(). The tests share no state, and the random ones
 * start from fixed seeds, so each run sees the same pages.
 */
#include "help/viewer/PageMeasure.h"

#include "tests/help/viewer/PageMeasurePages.h"
#include "tests/help/viewer/PageMeasureShape.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTextDocument>

#include <vector>

using namespace help;

namespace {

// Taking a QString lets the tables pass plain literals. A count below 1 gives an empty string.
QString repeated(const QString& part, int times) { return part.repeated(times); }

// Nothing in inner is closed here, so an element or a quote left open in it also takes in the
// closing tags that follow. The html and body elements add two levels to the depth of whatever
// inner holds.
QString body(const QString& inner) { return "<html><head><title>T</title></head><body>" + inner + "</body></html>"; }

// The html is owned by the case, but both char pointers are only borrowed; the tables give them
// string literals, so a Case can be copied or outlive the table it came from.
struct Case {
    const char* what;
    QString html;
    const char* notQuick;  // how the notQuick starts; nullptr when the page fits
};

// A pair of pointers serves both the fixed arrays and the vector of cases. The checks are EXPECT,
// so one wrong page is reported and the rest of the table still runs.
void expectMeasures(const Case* begin, const Case* end)
{
    for (const Case* c = begin; c != end; ++c) {
        const PageMeasure m = measurePage(c->html);
        // Only the start is compared, which leaves the measure free to end its reason with
        // details. A refused case needs a prefix that is not empty, since every string starts with
        // an empty one and the check would then pass for a page that fits.
        if (c->notQuick)
            EXPECT_TRUE(m.notQuick.startsWith(c->notQuick)) << c->what << ": " << m.notQuick.toStdString();
        else
            EXPECT_TRUE(m.notQuick.isEmpty()) << c->what << ": " << m.notQuick.toStdString();
    }
}

// A help page as a generous book might write one: about 2,000 elements.
QString generousPage()
{
    // The sheet mixes a plain element, a class, a child and a sibling selector, so the page also
    // puts some rule matching on the measure, not just elements.
    QString page =
        "<html><head><title>Big</title><style>p { margin: 4px } .note, td.x > b { color: #333 }"
        " h2 + p em { font-style: normal }</style></head><body><h1>Reference</h1>";
    // Each turn adds 47 elements: the heading and its anchor, eight paragraphs of five elements
    // each, and a list of five (the ul, three li and one code).
    for (int s = 0; s < 20; ++s) {
        // arg() fills both places marked %1 with the same number, so turn 3 gives the anchor s3
        // and the title Section 3.
        page += QString("<h2><a name=\"s%1\"></a>Section %1</h2>\n").arg(s);
        for (int p = 0; p < 8; ++p)
            page +=
                "<p class=\"note\">Some <b>bold</b> and <i>italic</i> words with a <a href=\"p.htm#x\">link</a>"
                " and an <img src=\"icon.png\" width=16 height=16> icon &amp; text.</p>\n";
        // The items have no end tags, and neither have the cells of the table below, so the
        // measure must end each one where the next begins or the nesting would grow with the page.
        page += "<ul><li>first item<li>second <code>code</code><li>third</ul>\n";
    }
    page += "<table border=1><tr><th>Key<th>Meaning<th>Default</tr>";
    // Each row adds five elements, the tr, three td and the em, so the 80 rows come to 400.
    for (int r = 0; r < 80; ++r)
        page += QString("<tr><td>k%1<td>what it does, <em>briefly</em><td>%1</tr>\n").arg(r);
    page += "</table></body></html>";
    return page;
}

// Qt's own reading of the page, which the measure's counts are held against. The document is
// destroyed on return and only the shape leaves. The random test calls this only once the measure
// has accepted the page, so Qt is not asked to build one it refuses.
pagemeasuretest::DocumentShape builtByQt(const QString& html)
{
    QTextDocument doc;
    doc.setHtml(html);
    return pagemeasuretest::shapeOf(doc);
}

}  // namespace

// Pages as help books write them fit; a page whose nesting or size would
// freeze the layout does not, whether its elements are closed or not.
TEST(PageMeasure, RealPagesFitAndDeepOrHugeOnesDoNot)
{
    // Nesting and weight are refused for different reasons, and tables show it: 40 nested
    // divisions fit, while 17 nested tables are refused for their elements, closed or not,
    // although they nest far less than the 10,001 divisions refused for depth. Two cases are
    // derived from kMaxPageWeight so that they stay one step past it: at 100,000 they give 100,001
    // line breaks, and 100,000 / 3 + 1 = 33,334 cells, which at a weight of 3 each would make
    // 100,002.
    const Case cases[] = {
        {"a plain page", body("<h1>Title</h1><p>Text <b>bold</b> <a href=\"x.htm\">link</a></p>"), nullptr},
        {"a list of 1,000 unclosed items", body("<ul>" + repeated("<li>item <i>x</i>", 1000) + "</ul>"), nullptr},
        {"a definition list left open", body("<dl>" + repeated("<dt>term<dd>text", 500) + "</dl>"), nullptr},
        {"500 unclosed paragraphs", body(repeated("<p>text", 500)), nullptr},
        {"a table of unclosed rows and cells", body("<table>" + repeated("<tr><td>a<td>b<td>c", 60) + "</table>"),
         nullptr},
        {"three nested tables", body(repeated("<table><tr><td>", 3) + "x" + repeated("</td></tr></table>", 3)),
         nullptr},
        {"markup in comments and quoted attributes",
         body("<!-- " + repeated("<div>", 100) + " --><p title=\"<div><div>\">x</p>"), nullptr},
        {"a stray end tag and a lone <", body("</div></table><p>a < b</p>"), nullptr},
        {"a quote that never closes takes the rest of the page, as in the view",
         body("<p title=\"x>" + repeated("<div>", 40)), nullptr},
        {"a generous page of 2,000 elements", generousPage(), nullptr},
        {"40 nested divisions, as generated manuals nest", body(repeated("<div>", 40) + "x" + repeated("</div>", 40)),
         nullptr},
        {"2,000 unclosed spans", body(repeated("<span>x", 2000)), nullptr},
        {"20 unclosed tables", body(repeated("<table><tr><td>", 20)), "it has more elements"},
        {"17 closed tables", body(repeated("<table><tr><td>", 17) + repeated("</td></tr></table>", 17)),
         "it has more elements"},
        {"10,001 nested divisions", body(repeated("<div>", 10001) + repeated("</div>", 10001)),
         "its elements nest deeper"},
        {"10,001 unclosed spans", body(repeated("<span>x", 10001)), "its elements nest deeper"},
        {"5,001 nested lists", body(repeated("<ul><li>", 5001)), "its elements nest deeper"},
        {"paragraphs inside divisions", body(repeated("<p><div>", 5001)), "its elements nest deeper"},
        {"markup inside a style element is nested like any other", body("<style>" + repeated("<div>", 10001)),
         "its elements nest deeper"},
        {"100,001 line breaks", body(repeated("<br>", int(kMaxPageWeight) + 1)), "it has more elements"},
        {"33,334 table cells",
         body("<table><tr>" + repeated("<td>x</td>", int(kMaxPageWeight) / 3 + 1) + "</tr></table>"),
         "it has more elements"},
    };
    expectMeasures(std::begin(cases), std::end(cases));
    // Each li ends the one before it, so the hundred items are siblings and the deepest path is
    // html, body, ul, li. Were they nested in each other the depth would be 103.
    EXPECT_EQ(measurePage(body("<ul>" + repeated("<li>x", 100) + "</ul>")).depth, 4);

    // A text with n line ends has n + 1 lines, the last of them empty. With a bound of 100,000,
    // these 99,999 line ends make exactly 100,000 lines and still fit.
    EXPECT_TRUE(measureText(QString("line\n").repeated(kMaxPageWeight - 1)).notQuick.isEmpty());
    // One line end more makes 100,001 lines, the first count past the bound.
    EXPECT_TRUE(measureText(QString("line\n").repeated(kMaxPageWeight)).notQuick.startsWith("it has more lines"));
}

// Each spelling that Qt's reader takes as a tag is one to the measure too:
// twenty tables deep is refused however the tag is written, and a few levels
// are counted as the tables Qt builds.
TEST(PageMeasure, ReadsTagsAsTheViewsReaderDoes)
{
    // Each spelling leaves its tags open, so repeating it nests the tables. In the second, &#97;
    // stands for the letter a and &#x72; for r, which makes it table, tr, td again.
    const struct {
        const char* what;
        QString open;  // one level of nesting
    } spellings[] = {
        {"a blank after <", "< table>< tr>< td>"},
        {"a reference in the name", "<t&#97;ble><t&#x72;><td>"},
        {"a quoted name", "<\"table\"><'tr'><\"td\">"},
        {"inside a textarea", "<textarea><table><tr><td>"},
        {"after a quote inside an unquoted value", "<b x=a'b><table><tr><td>"},
        {"inside a script or a title", "<script><title><table><tr><td>"},
        {"in capitals, with a closing slash in the end tag's place", "<TABLE border=1><TR><TD>"},
    };
    for (const auto& s : spellings) {
        // If the measure took a spelling for plain text, twenty copies would be a small page and
        // pass, so a refusal here shows the tags were seen. The reason is not compared, as any
        // refusal will do.
        const PageMeasure deep = measurePage(body(repeated(s.open, 20) + "x"));
        EXPECT_FALSE(deep.notQuick.isEmpty()) << s.what;
        // Three levels are few enough to be accepted and for Qt to build at once, which lets the
        // counts themselves be compared.
        const QString shallow = body(repeated(s.open, 3) + "x");
        const PageMeasure m = measurePage(shallow);
        EXPECT_TRUE(m.notQuick.isEmpty()) << s.what << ": " << m.notQuick.toStdString();
        // The count may be above Qt's but not below it: counting too much only refuses a page
        // early, while counting too little lets a slow one through. The depth is held to exactly
        // three, one level for each copy.
        EXPECT_GE(m.tables, builtByQt(shallow).tables) << s.what;
        EXPECT_EQ(m.tableDepth, 3) << s.what;
    }
    // The crash of the careless reading: thousands of tables opened with a blank.
    EXPECT_FALSE(measurePage(repeated("< table>", 4000)).notQuick.isEmpty());
    // A name whose reference this reader does not decode may be one Qt reads otherwise.
    EXPECT_TRUE(measurePage(body("<t&hellip;ble>x")).notQuick.startsWith("it names an element"));
    // Qt's own style properties make tables plain frames or skip content in ways not followed here.
    EXPECT_TRUE(measurePage(body("<table style=\"-QT-table-type: frame\"><tr><td>x</table>"))
                    .notQuick.startsWith("it uses the view's own style property"));
    // The view's builder leaves a table whose cells are all used for none:
    // what follows nests in the table that ended, ten levels here.
    EXPECT_EQ(measurePage(body(repeated("<table><tr><td>x</td></tr><caption>", 10))).tableDepth, 10);
    // Qt reads only the marked fragment of a page that has one.
    EXPECT_FALSE(measurePage("<p title=\"<!--StartFragment-->" + repeated("<table><tr><td>", 20) + "\">x</p>")
                     .notQuick.isEmpty());
}

// Random small pages, many of them spelled as only Qt's reader takes them:
// whatever the measure accepts, its counts are never below what Qt built.
TEST(PageMeasure, CountsAtLeastWhatQtBuildsFromRandomPages)
{
    // The fixed seed makes every run draw the same pages, so a failure can be repeated. One more
    // or one fewer draw anywhere in the loop changes all the pages after it.
    QRandomGenerator random(27);
    int compared = 0;
    for (int i = 0; i < 4000; ++i) {
        // The upper end is exclusive, so a page is made from 1 to 47 bytes, each of which can take
        // any of the 256 values.
        QByteArray picks(int(random.bounded(1, 48)), '\0');
        for (char& c : picks)
            c = char(random.bounded(256));
        const QString page = pagemeasuretest::pageOfPieces(picks);
        const PageMeasure m = measurePage(page);
        // A refused page makes no promise about its counts, and leaving here also keeps it away
        // from Qt.
        if (!m.notQuick.isEmpty())
            continue;
        ++compared;
        // An empty fault means no count fell short. The first shortfall ends the test and prints
        // its page, since later ones would often repeat the same cause.
        const QString fault = pagemeasuretest::shortfall(m, builtByQt(page));
        ASSERT_TRUE(fault.isEmpty()) << fault.toStdString() << "\npage: " << page.toStdString();
    }
    // Without this, a measure that refused everything would compare nothing and still pass. More
    // than half of the 4,000 pages must have been accepted.
    EXPECT_GT(compared, 2000);
}

// The shapes that froze the window: each is refused, and the same shape at
// the size the bounds allow is shown (its layout timed once offscreen: well
// under a second on the test machine).
TEST(PageMeasure, RefusesWhatFreezesTheLayoutAndShowsItsSmallerSize)
{
    // The two bytes are the UTF-8 form of one Hebrew letter, so it counts as a single character in
    // a QString. Set after a Latin a, it makes the writing direction change at every letter.
    const QString hebrew = QString::fromUtf8("\xd7\x90");
    // Length alone does not decide. A plain word of 90,000 letters fits, but 19,990 copies of a
    // bold x and a plain y, only 39,980 letters, are refused as one word. Five lists of 2,000
    // items fit, 10,000 in all, while a single list of 6,001 does not. Spanned columns count as
    // cells: 200 rows of 100 columns make 20,000 and fit, 1,000 such rows make 100,000 and are
    // refused. The same 900 cells fit six tables deep but not seven.
    const Case cases[] = {
        {"one unbroken 200 KB word", body("<p>" + QString(200000, u'a') + "</p>"), "it has words longer"},
        {"an unbroken word of 90,000", body("<p>" + QString(90000, u'a') + "</p>"), nullptr},
        {"a long word over tags", body("<p>" + repeated(QString(1000, u'a') + "<b>a</b>", 110) + "</p>"),
         "it has words longer"},
        {"100 KB of alternating Latin and Hebrew", body("<p>" + repeated("a" + hebrew, 50000) + "</p>"),
         "it has words longer"},
        {"100 KB of alternating Latin and Hebrew words", body("<p>" + repeated("a" + hebrew + " ", 33000) + "</p>"),
         nullptr},
        {"alternating Latin and Hebrew, 900 times", body("<p>" + repeated("a" + hebrew, 900) + "</p>"), nullptr},
        {"a 15 MB paragraph", body("<p>" + repeated("word ", 3000000) + "</p>"), "it has more text"},
        {"100 paragraphs of 4,500 characters", body(repeated("<p>" + repeated("word ", 900) + "</p>", 100)), nullptr},
        {"19,990 list items", body("<ul>" + repeated("<li>x", 19990) + "</ul>"), "its lists have more items"},
        {"6,001 list items", body("<ul>" + repeated("<li>x", 6001) + "</ul>"), "its lists have more items"},
        {"ten lists of 2,000 items", body(repeated("<ul>" + repeated("<li>x", 2000) + "</ul>", 10)),
         "its lists have more items"},
        {"a list of 6,000 items", body("<ul>" + repeated("<li>x", 6000) + "</ul>"), nullptr},
        {"five lists of 2,000 items", body(repeated("<ul>" + repeated("<li>x", 2000) + "</ul>", 5)), nullptr},
        {"19,990 bold letters in one word", body("<p>" + repeated("<b>x</b>y", 19990) + "</p>"), "it has words longer"},
        {"3,000 bold letters in one word", body("<p>" + repeated("<b>x</b>y", 3000) + "</p>"), nullptr},
        {"the same picture 19,990 times", body("<p>" + repeated("<img src=\"p.png\">", 19990) + "</p>"),
         "its paragraphs hold more pictures"},
        {"the same picture 2,000 times in a paragraph", body("<p>" + repeated("<img src=\"p.png\">", 2000) + "</p>"),
         nullptr},
        {"<p>x<h1>y 9,990 times", body(repeated("<p>x<h1>y", 9990)), "its elements nest deeper"},
        {"200 rows of colspan=100000", body("<table>" + repeated("<tr><td colspan=100000>x</td></tr>", 200)),
         "a table cell spans more than"},
        {"rowspan=1000 in 900 rows", body("<table>" + repeated("<tr><td rowspan=1000>x</td></tr>", 900)),
         "it has more elements"},
        {"1,000 rows of colspan=100", body("<table>" + repeated("<tr><td colspan=100>x</td></tr>", 1000)),
         "it has more elements"},
        {"200 rows of colspan=100", body("<table>" + repeated("<tr><td colspan=100>x</td></tr>", 200)), nullptr},
        {"a table of 50 rows by 30 columns", body("<table>" + repeated("<tr>" + repeated("<td>x", 30), 50)), nullptr},
        {"a 30 by 30 table seven tables deep",
         body(repeated("<table><tr><td>", 6) + "<table>" + repeated("<tr>" + repeated("<td>x", 30), 30)),
         "it has more elements"},
        {"a 30 by 30 table six tables deep",
         body(repeated("<table><tr><td>", 5) + "<table>" + repeated("<tr>" + repeated("<td>x", 30), 30)), nullptr},
        {"300 style rules on 50,000 elements",
         "<html><head><style>" + repeated("* * * * * * * * {color:red}\n", 300) + "</style></head><body>" +
             repeated("<span>x</span>", 25000) + "</body></html>",
         "its style rules"},
        {"300 style rules on 2,000 elements",
         "<html><head><style>" + repeated("p b {color:red}\n", 300) + "</style></head><body>" +
             repeated("<p><b>x</b></p>", 1000) + "</body></html>",
         nullptr},
        {"100,000 lines of preformatted text", body("<pre>" + repeated("x\n", 100000) + "</pre>"),
         "it has more elements"},
        {"20,000 lines of preformatted text", body("<pre>" + repeated("x\n", 20000) + "</pre>"), nullptr},
    };
    expectMeasures(std::begin(cases), std::end(cases));

    // Text files are weighed by the same rules, line by line.
    EXPECT_TRUE(measureText(QString(200000, u'a')).notQuick.startsWith("it has words longer"));
    // These are 99,000 characters on one line, but the blank after every second letter ends the
    // word, so no long run builds up.
    EXPECT_TRUE(measureText(repeated("a" + hebrew + " ", 33000)).notQuick.isEmpty());
    // No word here has more than four letters, so the 1,100,000 characters of the single line are
    // refused for their amount alone.
    EXPECT_TRUE(measureText(repeated("word ", 220000)).notQuick.startsWith("it has more text"));
    // The 50 lines hold 250,000 letters, more than the 200,000 refused above as one word. They fit
    // because a line end also ends the word.
    EXPECT_TRUE(measureText(repeated(QString(5000, u'a') + "\n", 50)).notQuick.isEmpty());
}

// What Qt's line layout never breaks: no-break characters join a run, and
// so do the blanks of no-wrap text in a paragraph that wraps (Qt makes them
// no-break spaces); a paragraph never wrapped is weighed by its lines
// instead, and combining marks by how many one letter carries.
TEST(PageMeasure, WeighsRunsQtNeverBreaksAndStackedMarks)
{
    // A vector, because the loop adds three cases for each joining character before the fixed
    // table is appended.
    std::vector<Case> cases;
    // In order: the no-break space, the figure space, the non-breaking hyphen, the narrow no-break
    // space, the word joiner and the zero-width no-break space. Several look like blanks, so a
    // measure that ended words at every kind of space would miss them.
    for (const char16_t joiner : {u'\u00a0', u'\u2007', u'\u2011', u'\u202f', u'\u2060', u'\ufeff'}) {
        // A pair is two characters, so 240,000, 55,000 and 45,000 pairs make runs of 480,000,
        // 110,000 and 90,000. The last two lie on either side of the bound for one unbroken run.
        const QString pair = QString(u'a') + QChar(joiner);
        cases.push_back({"a run joined by a no-break character", body("<p>" + repeated(pair, 240000) + "</p>"),
                         "it has words longer"});
        cases.push_back({"110,000 characters joined by a no-break character",
                         body("<p>" + repeated(pair, 55000) + "</p>"), "it has words longer"});
        cases.push_back({"90,000 characters joined by a no-break character",
                         body("<p>" + repeated(pair, 45000) + "</p>"), nullptr});
    }
    // The blanks are ordinary ones, so this text fits in a paragraph that wraps, as the case with
    // the ended no-wrap style shows. Only no-wrap makes it one run.
    const QString words = repeated("ab ", 37000);  // 111,000 characters
    // This gives 90,000 characters, the same length as the longest joined run that fits above.
    const QString fewer = repeated("ab ", 30000);
    const QString accent = QString(u'\u0301');
    // A QString stores this mark as two 16-bit units, neither of which is a mark by itself. The
    // units have to be joined to one character before marks are counted, or a stack of 33 would go
    // unseen.
    const QString musical = QString::fromUcs4(U"\U0001D167");  // a combining mark beyond 16 bits
    // The same words are judged by where no-wrap applies: inside a wrapping paragraph they form
    // one run, refused at 111,000 characters, while a paragraph that never wraps may hold 900,000
    // and is refused only at 334,000 * 3 = 1,002,000, for its text. One letter may carry 32 marks
    // but not 33. Many such letters still add up: with 20 marks and a blank each takes 22
    // characters, so 23,000 letters make 506,000 and fit, and 25,000 make 550,000 and do not.
    const Case more[] = {
        {"nobr around 480,000 characters", body("<p><nobr>" + repeated("ab ", 160000) + "</nobr></p>"),
         "it has words longer"},
        {"nobr around 111,000 characters", body("<p><nobr>" + words + "</nobr></p>"), "it has words longer"},
        {"nobr around 90,000 characters", body("<p><nobr>" + fewer + "</nobr></p>"), nullptr},
        {"nobr over tags and lines",
         body("<p><nobr>" + repeated("ab\ncd ", 10000) + "<b>ef</b> " + repeated("ab\ncd ", 10000) + "</nobr></p>"),
         "it has words longer"},
        {"an inline no-wrap style", body("<p>x <span style=\"white-space: nowrap\">" + words + "</span></p>"),
         "it has words longer"},
        {"an inline no-wrap style in capitals",
         body("<p><b style=\"COLOR:red;White-Space:NoWrap\">" + words + "</b></p>"), "it has words longer"},
        {"an inline no-wrap style, smaller", body("<p><span style=\"white-space:nowrap\">" + fewer + "</span></p>"),
         nullptr},
        {"an inline no-wrap style ended", body("<p><span style=\"white-space:nowrap\">ab</span> " + words + "</p>"),
         nullptr},
        {"a style sheet that makes text no-wrap",
         "<html><head><style>span.k { White-Space: NOWRAP }</style></head><body><p><span class=k>" + words +
             "</span></p></body></html>",
         "it has words longer"},
        {"a style sheet that makes text no-wrap, smaller",
         "<html><head><style>span.k { white-space: nowrap }</style></head><body><p><span class=k>" + fewer +
             "</span></p></body></html>",
         nullptr},
        // Never wrapped: read once, by the character, whatever the runs in it.
        {"a no-wrap paragraph of 900,000 characters",
         body("<p style=\"white-space:nowrap\">" + repeated("ab ", 300000) + "</p>"), nullptr},
        {"a paragraph made no-wrap by its parent", body("<nobr><p>" + repeated("ab ", 30000) + "</p></nobr>"), nullptr},
        {"a white-space: pre paragraph of 900,000 characters",
         body("<div style=\"white-space: pre\">" + repeated("ab ", 300000) + "</div>"), nullptr},
        {"a preformatted line of 900,000 letters", body("<pre>" + QString(900000, u'a') + "</pre>"), nullptr},
        {"a preformatted line of 1,002,000 characters", body("<pre>" + repeated("ab ", 334000) + "</pre>"),
         "it has more text"},
        {"49 letters of 9,990 accents", body("<p>" + repeated("a" + accent.repeated(9990) + " ", 49) + "</p>"),
         "a letter carries more accent marks"},
        {"10 letters of 9,990 accents", body("<p>" + repeated("a" + accent.repeated(9990) + " ", 10) + "</p>"),
         "a letter carries more accent marks"},
        {"a letter of 33 accents", body("<p>" + repeated("a" + accent.repeated(33) + " ", 1) + "</p>"),
         "a letter carries more accent marks"},
        {"a letter of 33 accents beyond 16 bits", body("<p>a" + musical.repeated(33) + "</p>"),
         "a letter carries more accent marks"},
        {"1,000 letters of 32 accents", body("<p>" + repeated("a" + accent.repeated(32) + " ", 1000) + "</p>"),
         nullptr},
        {"25,000 letters of 20 accents", body("<p>" + repeated("a" + accent.repeated(20) + " ", 25000) + "</p>"),
         "it has more text"},
        {"23,000 letters of 20 accents", body("<p>" + repeated("a" + accent.repeated(20) + " ", 23000) + "</p>"),
         nullptr},
    };
    cases.insert(cases.end(), std::begin(more), std::end(more));
    // The pointers are taken only after the last insertion, because a vector that grows may move
    // its elements and leave earlier pointers dangling.
    expectMeasures(cases.data(), cases.data() + cases.size());

    // Text files are weighed by the same rules.
    EXPECT_TRUE(
        measureText(repeated(QString::fromUtf16(u"a\u00a0"), 100000)).notQuick.startsWith("it has words longer"));
    // The 45,000 pairs make 90,000 characters, the length that also fits as a paragraph of a page.
    EXPECT_TRUE(measureText(repeated(QString::fromUtf16(u"a\u00a0"), 45000)).notQuick.isEmpty());
    EXPECT_TRUE(measureText(repeated("a" + accent.repeated(9990) + " ", 10))
                    .notQuick.startsWith("a letter carries more accent marks"));
    // A stack of 32 marks is the highest accepted, however many letters carry one.
    EXPECT_TRUE(measureText(repeated("a" + accent.repeated(32) + " ", 1000)).notQuick.isEmpty());
}

// Runs over the book in the source tree, so a page added there is tested without a change here.
TEST(PageMeasure, EveryPageOfTheShippedBookFits)
{
    int pages = 0;
    // The search goes into subfolders. A folder that does not exist gives no files and no error,
    // which is why the pages are counted.
    QDirIterator it(testsupport::sourceDir() + "/resources/Help", {"*.htm", "*.html"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        // A file that cannot be opened ends the whole test, as going on would measure an empty
        // page and pass.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The bytes are read as UTF-8 whatever character set the page declares, and the measure
        // and Qt are both given this same string.
        const QString page = QString::fromUtf8(f.readAll());
        const PageMeasure m = measurePage(page);
        EXPECT_TRUE(m.notQuick.isEmpty()) << f.fileName().toStdString() << ": " << m.notQuick.toStdString();
        // Half the nesting bound leaves room: a page that nests unusually deep fails here well
        // before readers would find it refused.
        EXPECT_LE(m.depth, kMaxPageNesting / 2) << f.fileName().toStdString();
        // QString() is null, but it compares equal to any empty string, so this holds whenever no
        // shortfall is reported.
        EXPECT_EQ(pagemeasuretest::shortfall(m, builtByQt(page)), QString()) << f.fileName().toStdString();
        ++pages;
    }
    // Fails when the folder is missing or empty, where the loop alone would pass without testing
    // anything.
    EXPECT_GT(pages, 0);
}

// Lengths past 2^31/256 pixels in all hang Qt's layout for good; each length
// is bounded, and the height the page adds up to. Beside each refused shape,
// the same shape at a size the bounds allow shows.
TEST(PageMeasure, RefusesPagesTallerThanTheLayoutAddsUp)
{
    // These 65,000 characters fit at the usual size, so where the table refuses them it is for the
    // font size given and not for the amount of text.
    const QString words = repeated("word ", 13000);
    // Some cases break the bound of one length, others only the sum. A picture of 9,000,000 pixels
    // is refused for its own height, while 100,000 is allowed: 15 such pictures add up to
    // 1,500,000 and fit, 83 reach 8,300,000 and do not, although 2^31 / 256 is 8,388,608. Padding
    // counts above and below in each row, so 30 rows padded by 60,000 make 3,600,000 pixels and
    // are refused, while a cellpadding of 1,000 makes 60,000 and fits.
    const Case cases[] = {
        {"a picture 9,000,000 pixels tall", body("<p><img width=\"10\" height=\"9000000\"></p>"), "its img height"},
        {"a picture 90,000 pixels tall", body("<p><img width=\"10\" height=\"90000\"></p>"), nullptr},
        {"83 pictures of 100,000 pixels", body(repeated("<p><img width=\"10\" height=\"100000\"></p>", 83)),
         "it is taller than the view"},
        {"15 pictures of 100,000 pixels", body(repeated("<p><img width=\"10\" height=\"100000\"></p>", 15)), nullptr},
        {"ten paragraphs with a margin of 1,000,000 pixels",
         body(repeated("<p style=\"margin-top:1000000px\">x</p>", 10)), "its style gives margin-top a value"},
        {"ten paragraphs with a margin of 10,000 pixels", body(repeated("<p style=\"margin-top:10000px\">x</p>", 10)),
         nullptr},
        {"300 paragraphs with a margin of 100,000 pixels", body(repeated("<p style=\"margin: 100000px 0\">x</p>", 300)),
         "it is taller than the view"},
        {"a margin in points, which Qt reads as none", body("<p style=\"margin-bottom:90000pt\">x</p>"), nullptr},
        {"a margin in em", body("<p style=\"margin-top:9000em\">x</p>"), "its style gives margin-top"},
        {"13,000 words at 300 pixels", body("<p style=\"font-size:300px\">" + words + "</p>"),
         "it is taller than the view"},
        {"13,000 words at 300 pixels from a style sheet",
         "<html><head><style>p { font-size: 300px }</style></head><body><p>" + words + "</p></body></html>",
         "it is taller than the view"},
        {"a font of 5,000 pixels", body("<p style=\"font-size:5000px\">x</p>"), "its style gives font-size"},
        {"200 words at 300 pixels", body("<p style=\"font-size:300px\">" + repeated("word ", 200) + "</p>"), nullptr},
        {"13,000 words at the usual size", body("<p>" + words + "</p>"), nullptr},
        {"a line height of 9,000,000 pixels", body("<p style=\"line-height:9000000px\">x</p>"),
         "its style gives line-height"},
        {"a line height 100,000 times the font", body("<p style=\"line-height:100000\">x</p>"),
         "its style gives line-height"},
        {"letter spacing of 9,000,000 pixels", body("<p style=\"letter-spacing:9000000px\">ab</p>"),
         "its style gives letter-spacing"},
        {"a 30 x 30 table with cellpadding 10,000,000",
         body("<table cellpadding=10000000>" + repeated("<tr>" + repeated("<td>x", 30), 30) + "</table>"),
         "its table cellpadding"},
        {"a 30 x 30 table with cellspacing 10,000,000",
         body("<table cellspacing=10000000>" + repeated("<tr>" + repeated("<td>x", 30), 30) + "</table>"),
         "its table cellspacing"},
        {"a 30 x 30 table with border 10,000,000",
         body("<table border=10000000>" + repeated("<tr>" + repeated("<td>x", 30), 30) + "</table>"),
         "its table border"},
        {"a 30 x 30 table with cellpadding 100,000",
         body("<table cellpadding=100000>" + repeated("<tr>" + repeated("<td>x", 30), 30) + "</table>"),
         "it is taller than the view"},
        {"a 30 x 30 table with cellpadding 1,000",
         body("<table cellpadding=1000>" + repeated("<tr>" + repeated("<td>x", 30), 30) + "</table>"), nullptr},
        {"cells padded 60,000 pixels by a style",
         body("<table>" + repeated("<tr><td style=\"padding:60000px\">x", 30) + "</table>"),
         "it is taller than the view"},
        {"a table 9,000,000 pixels tall", body("<table height=9000000><tr><td>x</table>"), "its table height"},
    };
    expectMeasures(std::begin(cases), std::end(cases));
}

// Floating pictures are placed against each other: 6,600 took 1.0 s, 10,000
// 2.1 s; and background pictures are converted once for each element.
TEST(PageMeasure, RefusesTooManyFloatingPictures)
{
    // Each picture is one pixel high and has a paragraph of its own, so neither the page's height
    // nor the bound on pictures in one paragraph decides the result, only the number that float.
    const QString left = "<p><img align=\"left\" width=1 height=1>x</p>";
    // The 6,600 pictures in line fit, which shows that only floating ones are counted, whether an
    // attribute or a style makes them float. For backgrounds the elements count and not the
    // address: one sheet rule naming a single picture is refused once 3,001 paragraphs match it,
    // while 3,000 cells with the attribute are still within the bound.
    const Case cases[] = {
        {"6,600 floating pictures", body(repeated(left, 6600)), "it has more floating pictures"},
        {"6,001 pictures floating right by style",
         body(repeated("<p><img style=\"float: right\" width=1 height=1>x</p>", kMaxFloats + 1)),
         "it has more floating pictures"},
        {"6,000 floating pictures", body(repeated(left, kMaxFloats)), nullptr},
        {"6,600 pictures in line", body(repeated("<p><img width=1 height=1>x</p>", 6600)), nullptr},
        // Qt converts a background picture for each element that has one: 4,000 took 1.4 s.
        {"10,000 paragraphs with a background picture",
         body(repeated("<p style=\"background-image:url(p.png)\">x</p>", 10000)), "it has more background pictures"},
        {"a sheet giving 3,001 paragraphs a background picture",
         "<html><head><style>p { background: url(p.png) }</style></head><body>" + repeated("<p>x</p>", 3001) +
             "</body></html>",
         "it has more background pictures"},
        {"3,000 cells with a background picture",
         body("<table>" + repeated("<tr><td background=\"p.png\">x</td></tr>", kMaxBackgroundPictures) + "</table>"),
         nullptr},
    };
    expectMeasures(std::begin(cases), std::end(cases));
}

// A huge attribute value costs Qt's reader time and memory out of all
// proportion (a 14 MB style: 7.4 s and 706 MB).
TEST(PageMeasure, RefusesHugeAttributeValuesAndStyles)
{
    // Values and declarations are each bounded twice, for one element and for the page. A title of
    // 60,000 characters fits, but 30 of them make 1,800,000 and do not. A style of 200
    // declarations fits and one of 300 does not, while 60 elements with 200 each make 12,000 and
    // exceed the page's share. Every extra style sheet adds both a rule and an element, so the
    // work of matching them grows faster than their number.
    const Case cases[] = {
        {"a 14 MB style", body("<p style=\"" + repeated("color:red;", 1400000) + "\">x</p>"),
         "its style attribute is longer"},
        {"a 15 MB title", body("<p title=\"" + QString(15000000, u'x') + "\">x</p>"), "its title attribute is longer"},
        {"a title of 60,000 characters", body("<p title=\"" + QString(60000, u'x') + "\">x</p>"), nullptr},
        {"30 titles of 60,000 characters", body(repeated("<p title=\"" + QString(60000, u'x') + "\">x</p>", 30)),
         "its attribute values are longer"},
        {"300 declarations in one style", body("<p style=\"" + repeated("color:red;", 300) + "\">x</p>"),
         "an element has more style declarations"},
        {"200 declarations in one style", body("<p style=\"" + repeated("color:red;", 200) + "\">x</p>"), nullptr},
        {"60 elements of 200 declarations",
         body(repeated("<p style=\"" + repeated("color:red;", 200) + "\">x</p>", 60)),
         "it has more style declarations"},
        {"5,000 style sheets", body(repeated("<style>p { color: red }</style>", 5000)), "its style rules"},
        {"1,581 style sheets", body(repeated("<style>p { color: red }</style>", 1581)), nullptr},
        {"300 style sheets", body(repeated("<style>p { color: red }</style>", 300)), nullptr},
        {"a style sheet of 20,000 declarations",
         "<html><head><style>p {" + repeated("color:red;", 20000) + "}</style></head><body>x</body></html>",
         "it has more style declarations"},
    };
    expectMeasures(std::begin(cases), std::end(cases));
}

// Every entry of what Qt's reader supports, at and past each bound: the
// measure shows what is within the bounds and refuses what is past them, no
// entry repeats without a bound, and for a fixed-seed sample of small pages
// the height the measure adds up is never below the one Qt lays out.
// (help-pages-bench times each such page against Qt at length.)
TEST(PageMeasure, GeneratedPagesAtEachBound)
{
    for (const pagemeasuretest::GeneratedPage& page : pagemeasuretest::pagesAtBounds(kMaxPageWeight + 1, false)) {
        // The page carries its own expected answer in shown. The second measurement belongs to the
        // failure message, which is evaluated only when the check fails.
        EXPECT_EQ(help::measurePage(page.html).notQuick.isEmpty(), page.shown)
            << page.what.toStdString() << ": " << help::measurePage(page.html).notQuick.toStdString();
    }

    // A separate fixed seed, so these forty pages do not depend on how many numbers another test
    // draws.
    QRandomGenerator random(33);
    int compared = 0;
    for (int i = 0; i < 40; ++i) {
        const pagemeasuretest::GeneratedPage page = pagemeasuretest::mixedPage(random, 8);
        const PageMeasure m = measurePage(page.html);
        // Leaving before layOut() matters: a page is refused because its layout may take very long
        // or never end.
        if (!m.notQuick.isEmpty())
            continue;
        ++compared;
        // Only the lower side is checked. The measured height may be well above Qt's, but one
        // below it could let a page through that is taller than the bound.
        EXPECT_GE(double(m.height), pagemeasuretest::layOut(page.html).height) << page.what.toStdString();
    }
    // More than half of the forty pages must really have been laid out and compared, or the test
    // would prove little.
    EXPECT_GT(compared, 20);
}
