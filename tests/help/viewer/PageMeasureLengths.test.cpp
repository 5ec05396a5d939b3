// Relative lengths as Qt's reader takes them: each unit's reading checked
// against what QTextDocument makes of it, ordinary pages of each shape shown
// at about Qt's own height, and the same shapes made hostile still refused.

#include "help/viewer/PageMeasure.h"
#include "help/viewer/measure/MeasureStyle.h"

#include "tests/help/viewer/PageMeasurePages.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

using namespace help;

namespace {

QString body(const QString& inner) { return pagemeasuretest::bodyOf(inner); }

QString withSheet(const QString& css, const QString& inner)
{
    return "<html><head><title>T</title><style>" + css + "</style></head><body>" + inner + "</body></html>";
}

// Thirty one-line paragraphs and a short listing, as a manual's page has them.
QString manualLines()
{
    QString page;
    for (int i = 1; i <= 30; ++i)
        page += QString("<p>Line %1: an ordinary sentence of a manual.</p>\n").arg(i);
    return page + "<pre>make all\nmake install</pre>\n";
}

// A manual's sections: headings, paragraphs of text, a listing, a table of options.
QString manualSections(int sections)
{
    QString page;
    for (int s = 0; s < sections; ++s) {
        page += QString("<h1>Chapter %1</h1><h2>Section</h2>").arg(s);
        for (int p = 0; p < 4; ++p)
            page +=
                "<p class=\"note\">Some text with <code>a_command --option</code>, <em>emphasis</em> and a "
                "<a href=\"x.htm\">link</a>, long enough to wrap over a few lines of the view.</p>\n";
        page += "<pre>build --all\nbuild --install</pre>";
        page += "<table><tr><th>Option</th><th>Meaning</th></tr><tr><td>-v</td><td>more output</td></tr></table>\n";
    }
    return page;
}

// The first paragraph holding an X, laid out by Qt at the view's width.
struct QtParagraph {
    double lineHeight = 0;  // its first line
    double topMargin = 0;
    double height = 0;  // all its lines
    int lines = 0;
};

QtParagraph qtParagraph(const QString& style, const QString& text = "X")
{
    QTextDocument doc;
    doc.setTextWidth(kMeasureWidth);
    doc.setHtml("<p style=\"" + style + "\">" + text + "</p>");
    doc.documentLayout()->documentSize();
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (!b.text().contains(u'X') || b.layout()->lineCount() == 0)
            continue;
        return {b.layout()->lineAt(0).height(), b.blockFormat().topMargin(),
                doc.documentLayout()->blockBoundingRect(b).height(), b.layout()->lineCount()};
    }
    return {};
}

// The width Qt gives a line of text in one paragraph, never wrapped.
double qtLineWidth(const QString& style, const QString& text)
{
    QTextDocument doc;
    doc.setTextWidth(1e6);
    doc.setHtml("<p style=\"" + style + "\">" + text + "</p>");
    doc.documentLayout()->documentSize();
    return doc.begin().layout()->lineAt(0).naturalTextWidth();
}

measure::Box measuredBox(const QString& style)
{
    measure::Box box;
    QString why;
    measure::applyDeclarations(style, box, why);
    EXPECT_TRUE(why.isEmpty()) << style.toStdString() << ": " << why.toStdString();
    return box;
}

// Within the measure's reading and a sane factor of it: never below what Qt
// lays out, never so far above it that an ordinary page is refused.
void expectNear(double measured, double qt, double factor, const QString& what)
{
    EXPECT_GE(measured + 0.5, qt) << what.toStdString();
    EXPECT_LE(measured, factor * qt + 2) << what.toStdString();
}

}  // namespace

// A font size is px, pt or a keyword from small to xx-large (a step of the
// default font, whatever the parent's); Qt ignores em, ex, %, a bare
// number, x-small, xx-small, smaller and larger, so none of them can grow a
// font however large or however deeply nested.
TEST(PageMeasureLengths, ReadsEachFontSizeAsQtDoes)
{
    const double plainLine = qtParagraph("").lineHeight;
    for (const char* value :
         {"20px", "15pt", "40px", "90%", "200%", "2em", "2ex", "1000em", "30", "xx-small", "x-small", "small", "medium",
          "large", "x-large", "xx-large", "smaller", "larger", "12px !important"}) {
        const QString style = QString("font-size:%1").arg(value);
        const double qt = qtParagraph(style).lineHeight;
        const measure::Box box = measuredBox(style);
        expectNear(box.lineHeight(), qt, 2, style);
        if (!measure::fontSize(QString::fromLatin1(value))) {
            EXPECT_EQ(qt, plainLine) << value << ": Qt applies a size the measure ignores";
        }
    }
    // The keyword is a step of the default font, even inside a larger one; a
    // heading's or big's step holds over any px size given inside it.
    const QString text = QString("word ").repeated(400);
    for (const char* page : {"<div style=\"font-size:60px\"><p style=\"font-size:large\">%1</p></div>",
                             "<div style=\"font-size:60px\"><h1>%1</h1></div>", "<p><font size=7>%1</font></p>",
                             "<p style=\"font-size:30px\"><font size=+1>%1</font></p>",
                             "<p><big><span style=\"font-size:60px\">%1</span></big></p>",
                             "<p style=\"font-size:large; font-size:60px\">%1</p>", "<p><font size=1>%1</font></p>"}) {
        const QString html = body(QString::fromLatin1(page).arg(text));
        expectNear(double(measurePage(html).height), pagemeasuretest::layOut(html).height, 8, page);
    }
}

// Margins, paddings and borders: a percentage is that many pixels, em and
// ex the height of the font the same declarations give (or the default's),
// points nothing.
TEST(PageMeasureLengths, ReadsEachMarginAsQtDoes)
{
    for (const char* style :
         {"margin-top:10px", "margin-top:10", "margin-top:50%", "margin-top:2em", "margin-top:2ex", "margin-top:1000em",
          "margin:2em 0", "margin:50% 0", "margin-top:2em;font-size:30pt", "font-size:60px;margin-top:2em",
          "font-size:xx-large;margin-top:2em", "margin-top:30pt"}) {
        measure::Declared d;
        QString why;
        measure::readDeclarations(QString::fromLatin1(style), d, why);
        expectNear(d.top.at(d.emPx()), qtParagraph(style).topMargin, 1.5, style);
    }
}

// A line height is a factor (a number, or a percentage) or pixels; em and pt
// are ignored; with Qt's own -qt-line-height-type the number is that type's.
TEST(PageMeasureLengths, ReadsEachLineHeightAsQtDoes)
{
    const QString words = QString("X ") + QString("word ").repeated(100);
    for (const char* style :
         {"", "line-height:1.5", "line-height:150%", "line-height:2em", "line-height:40px", "line-height:30pt",
          "line-height:normal", "line-height:3", "-qt-line-height-type:fixed;line-height:1900%",
          "line-height:1900%;-qt-line-height-type:fixed", "-qt-line-height-type:fixed;line-height:40",
          "-qt-line-height-type:minimum;line-height:60px", "-qt-line-height-type:line-distance;line-height:19",
          "-qt-line-height-type:proportional;line-height:150", "-qt-line-height-type:single;line-height:3"}) {
        const QtParagraph qt = qtParagraph(style, words);
        ASSERT_GT(qt.lines, 1) << style;
        expectNear(measuredBox(style).lineHeight(), qt.height / qt.lines, 2, style);
    }
}

// Letter spacing in px, or in em as a share of the element's own font;
// word spacing in px only: Qt ignores the rest.
TEST(PageMeasureLengths, ReadsLetterAndWordSpacingAsQtDoes)
{
    const QString letters = "abcdefghijklmnopqrstuvwxyz";
    const QString words = "a b c d e f g h i j k l m n o p q r s t u v w x y z";
    const double plainLetters = qtLineWidth("", letters);
    const double plainWords = qtLineWidth("", words);
    for (const char* style :
         {"letter-spacing:5px", "letter-spacing:1em", "letter-spacing:2em", "letter-spacing:50%", "letter-spacing:10pt",
          "letter-spacing:1ex", "letter-spacing:5", "font-size:30px;letter-spacing:1em"}) {
        const double qt = (qtLineWidth(style, letters) - plainLetters) / letters.size();
        const measure::Box box = measuredBox(style);
        const double measured = box.letterAdvance() - box.fontPx;
        // Qt also widens each letter of a larger font; an em is at most one letter's width more.
        const double larger = QString(style).startsWith("font-size") ? box.fontPx : 0;
        expectNear(measured + larger, qt, 3, style);
    }
    for (const char* style : {"word-spacing:50px", "word-spacing:4em", "word-spacing:50%", "word-spacing:20"}) {
        const double qt = (qtLineWidth(style, words) - plainWords) / 25;
        expectNear(measuredBox(style).wordSpacing, qt, 1.5, style);
    }
}

// Ordinary pages with every relative length a manual's sheet gives are
// shown, and the height the measure adds up is Qt's or above, within a sane
// factor: the relative sizes Qt ignores, and those of a sheet's rules for
// other elements, add nothing.
TEST(PageMeasureLengths, OrdinaryPagesAreShownNearQtsHeight)
{
    const QString lines = manualLines();
    const QString manual = manualSections(12);
    const struct {
        const char* what;
        QString html;
    } pages[] = {
        {"30 one-line paragraphs", body(lines)},
        {"pre {font-size: 90%}", withSheet("pre {font-size: 90%}", lines)},
        {"body {font-size: 100%}", withSheet("body {font-size: 100%}", lines)},
        {"a division of font-size 90% around them", body("<div style=\"font-size:90%\">" + lines + "</div>")},
        {"em and % font sizes",
         withSheet("h1 {font-size: 2em} h2 {font-size: 1.5em} code, pre {font-size: 0.9em} .note {font-size: 85%}",
                   manual)},
        {"keyword font sizes",
         withSheet("h1 {font-size: xx-large} h2 {font-size: x-large} .note {font-size: small} code {font-size: "
                   "x-small} em {font-size: larger} a {font-size: smaller}",
                   manual)},
        {"em and % margins, paddings and borders",
         withSheet("p {margin: 1em 0} h2 {margin-top: 2em; padding-bottom: .3em; border-bottom: 0.1em solid} "
                   "pre {padding: 1em; margin: 1.5em 2%} td, th {padding: 0.5em 1em} table {margin: 2% 0}",
                   manual)},
        {"line heights as factors and percentages",
         withSheet("body {line-height: 1.5} p {line-height: 150%} pre {line-height: 1.2em} h1 {line-height: 120%}",
                   manual)},
        {"letter and word spacing in em", withSheet("h1 {letter-spacing: 0.1em} p {word-spacing: 0.2em}", manual)},
        {"<font size>, big, small and headings",
         body("<h1>Title</h1><h2>Part</h2><h3>Sub</h3><h5>Small</h5>" +
              QString("<p><font size=+2>larger</font> <font size=7>largest</font> <big>big</big> "
                      "<small>small</small> text of a paragraph that wraps over lines.</p>\n")
                  .repeated(40))},
        {"div {font-size: 200%} 25 levels deep (Qt does not compound it)",
         withSheet("div {font-size: 200%}", QString("<div>").repeated(25) + lines + QString("</div>").repeated(25))},
        {"font-size: 1000em (Qt ignores it)", body("<div style=\"font-size:1000em\">" + lines + "</div>")},
        {"percentage widths of tables, cells, rules and pictures",
         body(QString("<table width=\"100%\"><tr><td width=\"30%\">a cell</td><td width=\"70%\">another cell with "
                      "some text in it</td></tr></table><hr width=\"50%\"><p><img src=\"p.png\" width=\"50%\"> "
                      "a picture</p>\n")
                  .repeated(30))},
        {"a heading's font in a sheet, over a long page", withSheet("h1 {font-size: 40px}", manualSections(40))},
        {"a sheet after the text it does not reach", body(lines) + "<style>p {font-size: 900px}</style>"},
        {"rules for classes the elements do not have",
         withSheet("/* colours */ div.container {margin: 40px 0 50px 280px} p.big, .huge {font-size: 900px} "
                   "h1.x.y {background: url(p.png)}",
                   QString("<div><div>").repeated(5) + manual + QString("</div></div>").repeated(5) +
                       QString("<h1 class=x>x</h1>").repeated(1200))},
    };
    for (const auto& page : pages) {
        const PageMeasure m = measurePage(page.html);
        EXPECT_TRUE(m.notQuick.isEmpty()) << page.what << ": " << m.notQuick.toStdString();
        expectNear(double(m.height), pagemeasuretest::layOut(page.html).height, 6, page.what);
    }
}

// The same shapes made hostile: what Qt applies (absolute fonts, ems of a
// large font, factors and Qt's own line height types) still adds up past the
// height bound, or past a length's bound.
TEST(PageMeasureLengths, HostilePagesOfTheSameShapesAreRefused)
{
    const QString words = QString("word ").repeated(13000);
    const QString lines = QString("x<br>").repeated(2000);
    const struct {
        const char* what;
        QString html;
        const char* notQuick;
    } pages[] = {
        {"div {font-size: 900px} over 13,000 words", withSheet("div {font-size: 900px}", "<div>" + words + "</div>"),
         "it is taller than the view"},
        {"a sheet's px font reaching the text inside its element",
         withSheet("div {font-size: 900px}", "<div><p><span>" + words + "</span></p></div>"),
         "it is taller than the view"},
        {"a division of 900px around 13,000 words", body("<div style=\"font-size:900px\">" + words + "</div>"),
         "it is taller than the view"},
        {"p {margin: 1000em 0} on 300 paragraphs", withSheet("p {margin: 1000em 0}", QString("<p>x</p>").repeated(300)),
         "it is taller than the view"},
        {"ems of a 1000px font", withSheet("p {font-size: 1000px; margin: 50em 0}", QString("<p>x</p>").repeated(30)),
         "it is taller than the view"},
        {"ems of a font another rule gives",
         withSheet("div {font-size: 900px} p {margin-top: 80em}",
                   "<div>" + QString("<p>x</p>").repeated(30) + "</div>"),
         "it is taller than the view"},
        {"an em margin past a length", body("<p style=\"font-size:1000px;margin-top:100em\">x</p>"),
         "its style gives margin-top"},
        {"line-height 100000%", body("<p style=\"line-height:100000%\">x</p>"), "its style gives line-height"},
        {"a sheet's line height factor of 19 on 2,000 lines",
         withSheet("p {font-size: 100px; line-height: 19}", "<p>" + lines + "</p>"), "it is taller than the view"},
        {"a fixed line height of 1900% on 2,000 lines",
         body("<p style=\"-qt-line-height-type:fixed;line-height:1900%\">" + lines + "</p>"),
         "it is taller than the view"},
        {"a sheet's fixed line height type over a style's 1900%",
         withSheet("p {-qt-line-height-type: fixed}", "<p style=\"line-height:1900%\">" + lines + "</p>"),
         "it is taller than the view"},
        {"a line distance of 1,000 on 2,000 lines",
         body("<p style=\"-qt-line-height-type:line-distance;line-height:1000\">" + lines + "</p>"),
         "it is taller than the view"},
        {"letter spacing of 10,000 em", body("<p style=\"letter-spacing:10000em\">ab</p>"),
         "its style gives letter-spacing"},
        {"a sheet inside @media", withSheet("@media screen { p { font-size: 900px } }", "<p>" + words + "</p>"),
         "it is taller than the view"},
        {"a rule behind a comment with a brace", withSheet("p { /* } */ font-size: 900px }", "<p>" + words + "</p>"),
         "it is taller than the view"},
        {"a rule after a string with a brace",
         withSheet("p { content: \"}\"; font-size: 900px }", "<p>" + words + "</p>"), "it is taller than the view"},
        {"a selector spelled with an escape", withSheet("\\70 { font-size: 900px }", "<p>" + words + "</p>"),
         "it is taller than the view"},
        {"a rule for two classes the element has",
         withSheet("p.x.y {font-size: 900px}", "<p class=\"y\tz x\">" + words + "</p>"), "it is taller than the view"},
        {"a rule for a class in other capitals", withSheet(".Big {font-size: 900px}", "<p class=bIG>" + words + "</p>"),
         "it is taller than the view"},
        {"a class rule's background picture on one paragraph more than the bound",
         withSheet("p.x {background: url(p.png)}", QString("<p class=x>x</p>").repeated(kMaxBackgroundPictures + 1)),
         "it has more background pictures"},
    };
    for (const auto& page : pages) {
        const PageMeasure m = measurePage(page.html);
        EXPECT_TRUE(m.notQuick.startsWith(page.notQuick)) << page.what << ": " << m.notQuick.toStdString();
    }
}

// A sheet the page links to is measured with the page, as the view fetches
// it before it shows the page: its lengths go to the elements it may
// match, and its declarations to the work of matching them. Ordinary sheets
// leave a long page on the quick road; one that makes it tall, or gives
// every paragraph hundreds of declarations, sends it to the check.
TEST(PageMeasureLengths, LinkedSheetsAreMeasuredWithThePage)
{
    const QString paragraphs = QString("<p>" + QString("word ").repeated(10) + "</p>").repeated(2000);
    // In the head: an unclosed <link> in the body holds what follows it, unshown, as Qt's reader nests it.
    const QString page = "<html><head><link rel=stylesheet type=\"text/css\" href=\"s.css\"></head><body>" +
                         paragraphs + "</body></html>";
    QString many;
    for (int i = 0; i < 250; ++i)
        many += QStringLiteral("margin-left: %1px; ").arg(i % 7);
    const struct {
        QString css;
        bool quick;
    } sheets[] = {
        {"pre {font-size: 90%}", true},
        {"body {font-size: 100%} h1 {font-size: 2em} code {font-size: 0.9em}", true},
        {"p {margin: 1em 0} pre {padding: 1em; margin: 1.5em 2%} h1 {font-size: xx-large}", true},
        {"body {line-height: 150%} p {line-height: 1.5}", true},
        {"p {font-size: 24px} h2 {margin: 1.5em 0}", true},
        {"p {font-size: 80px}", false},
        {"p {margin: 1000% 0}", false},
        {("p {" + many + "}\n").repeated(40), false},
        {".other {" + many + "}", true},
    };
    const PageMeasure alone = measurePage(page);
    EXPECT_TRUE(provedCheap(alone)) << whyNotCheap(alone).toStdString();
    EXPECT_EQ(alone.linkedSheets, QStringList{"s.css"});
    for (const auto& s : sheets) {
        const PageMeasure m = measurePage(page, s.css);
        EXPECT_EQ(provedCheap(m), s.quick) << s.css.left(60).toStdString() << ": " << whyNotCheap(m).toStdString();
    }
    // Only sheets Qt's reader would load are fetched; an import goes to the check.
    EXPECT_TRUE(measurePage(body("<link rel=next href=n.htm><link rel=icon href=i.png>x")).linkedSheets.isEmpty());
    EXPECT_EQ(measurePage(body("<link type=\"text/css\" href=a.css>x")).linkedSheets, QStringList{"a.css"});
    EXPECT_FALSE(provedCheap(measurePage(withSheet("@import url(b.css);", "x"))));
    // The page's sheet gives the font the ems are read against.
    EXPECT_EQ(measurePage(withSheet("h1 {font-size: 40pt}", "x")).sheetFontPx, 40 * 4.0 / 3.0);
}

// Widths: margins, indents, paddings, borders and width attributes (cells'
// percentages past 1000% overflow in Qt's sums) narrow the width lines are
// laid out in; past it Qt lays out a word a line, in a cell a letter a
// line, so the height the measure adds up stays at Qt's or above, and a
// page of text in a cell one pixel wide, whose height never ends in Qt's
// layout, is refused.
TEST(PageMeasureLengths, NarrowWidthsAsQtLaysThemOut)
{
    const QString words = "X " + QString("word ").repeated(300);
    const QString narrow[] = {
        "<table><tr><td width=1>%1</td></tr></table>",
        "<table><tr><td width=0>%1</td></tr></table>",
        "<table><tr><td width=-5>%1</td></tr></table>",
        "<table><tr><td width=\"5000%\">%1</td></tr></table>",
        "<table><tr><td>%1</td><td width=\"100%\">y</td></tr></table>",
        "<table><tr><td width=\"10%\">%1</td><td>y</td></tr></table>",
        "<table width=1><tr><td>%1</td></tr></table>",
        "<table width=\"-50%\"><tr><td>%1</td></tr></table>",
        "<table cellpadding=400><tr><td>%1</td></tr></table>",
        "<table border=200><tr><td>%1</td></tr></table>",
        "<table cellspacing=200><tr><td>%1</td></tr></table>",
        "<table><tr><td style=\"padding-left:1000px\">%1</td></tr></table>",
        "<table><tr><td style=\"padding:0 30em\">%1</td></tr></table>",
        "<p style=\"margin-left:1000px\">%1</p>",
        "<p style=\"margin:0 430px 0 0\">%1</p>",
        "<p style=\"margin-left:50em\">%1</p>",
        "<p style=\"-qt-block-indent:20\">%1</p>",
        "<ul style=\"-qt-list-indent:12\"><li>%1</li></ul>",
        QString("<ul><li>").repeated(10) + "%1",
        QString("<dl><dd>").repeated(12) + "%1",
        QString("<blockquote>").repeated(6) + "%1",
    };
    for (const QString& shape : narrow) {
        const QString html = body(shape.arg(words));
        const PageMeasure m = measurePage(html);
        EXPECT_TRUE(m.notQuick.isEmpty()) << shape.toStdString() << ": " << m.notQuick.toStdString();
        EXPECT_GE(double(m.height), pagemeasuretest::layOut(html).height) << shape.toStdString();
    }
    const QString ordinary[] = {
        "<table width=\"100%\"><tr><td width=\"30%\">%1</td><td width=\"70%\">%1</td></tr></table>",
        "<table width=\"80%\" cellpadding=4 border=1><tr><td>%1</td><td>%1</td><td>%1</td></tr></table>",
        "<ul><li>%1<ul><li>%1<ul><li>%1</ul></ul></ul>",
        "<blockquote>%1</blockquote><dl><dt>term<dd>%1</dl>",
        "<p style=\"margin:0 2em\">%1</p><p style=\"-qt-block-indent:2\">%1</p>",
    };
    for (const QString& shape : ordinary) {
        const QString html = body(shape.arg(words));
        expectNear(double(measurePage(html).height), pagemeasuretest::layOut(html).height, 8, shape);
    }
    // 400 KB in a cell one pixel wide: 320,000 lines Qt never finishes.
    const QString letterALine = body("<table><tr><td width=1 style=\"font-size:24px\">" +
                                     QString("word ").repeated(80000) + "</td></tr></table>");
    EXPECT_TRUE(measurePage(letterALine).notQuick.startsWith("it is taller than the view"));
}
