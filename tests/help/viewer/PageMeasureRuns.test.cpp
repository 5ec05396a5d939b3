// What the page measure counts of a page's text as Qt pays for it: lines
// joined by <br> are lines, not changes of format; text Qt never shows is
// read, not laid out; the runs without a place to break a line and the
// pictures of a paragraph are weighed together; distinct anchor names and
// font families by their count. Beside each ordinary page of a shape, the
// page of the same shape that costs Qt more than a second is still refused.

#include "help/viewer/PageMeasure.h"

#include "help/engine/HelpRouting.h"

#include <gtest/gtest.h>

#include <vector>

using namespace help;

namespace {

QString body(const QString& inner) { return "<html><head><title>T</title></head><body>" + inner + "</body></html>"; }

struct Case {
    const char* what;
    QString html;
    const char* notQuick;  // how the notQuick starts; nullptr when the page is shown
};

void expectMeasures(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        const PageMeasure m = measurePage(c.html);
        if (c.notQuick)
            EXPECT_TRUE(m.notQuick.startsWith(QLatin1String(c.notQuick))) << c.what << ": " << m.notQuick.toStdString();
        else
            EXPECT_TRUE(m.notQuick.isEmpty()) << c.what << ": " << m.notQuick.toStdString();
    }
}

// Lines of a plain list, as release notes and indexes write them.
QString lines(int count, const QString& before = QString())
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += before + QStringLiteral("Line %1 of a plain list.<br>").arg(i);
    return out;
}

const QString kPicture = QStringLiteral("<img src=\"p.png\">");

}  // namespace

// A <br> is a line separator in the same paragraph: the text around it in
// the same format is one piece, and it ends a run. Qt lays out 5,000 such
// lines in 0.05 s and gets no slower per line as they grow. What does grow
// faster is a change of format inside a word, and a picture in a long
// paragraph: those shapes with lines are still refused.
TEST(PageMeasureRuns, LinesJoinedByBreaksAreLinesNotChangesOfFormat)
{
    QString notes;
    for (int i = 0; i < 2006; ++i)
        notes += QStringLiteral("<b>%1.%2</b> fixed <a href=\"bug%3.htm\">bug %3</a> in the loader.<br>\n")
                     .arg(i / 100)
                     .arg(i % 100)
                     .arg(10000 + i);
    const QString nbspWord = QString(u'a') + QChar(0x00a0);
    expectMeasures({
        {"2,100 lines of a plain list (55 KB)", body("<p>" + lines(2100) + "</p>"), nullptr},
        {"5,000 lines of a plain list", body("<p>" + lines(5000) + "</p>"), nullptr},
        {"release notes of 2,006 lines with versions in bold and links", body("<p>" + notes + "</p>"), nullptr},
        {"a listing of 3,000 lines in <tt>", body("<p><tt>" + lines(3000, "&nbsp;&nbsp;") + "</tt></p>"), nullptr},
        {"lines joined by no-break spaces, broken at each <br>",
         body("<p>" + (nbspWord.repeated(4000) + "<br>").repeated(60) + "</p>"), nullptr},
        {"the same without the breaks: one word of 480,000", body("<p>" + nbspWord.repeated(240000) + "</p>"),
         "it has words longer"},
        {"lines past the element bound", body("<p>" + QString("x<br>").repeated(int(kMaxPageWeight) / 2 + 1) + "</p>"),
         "it has more elements"},
        {"a change of format between every two letters of a word of 24,000",
         body("<p>" + QString("<b>x</b>y").repeated(12000) + "</p>"), "it has words longer"},
        {"a picture after every 20 of 6,000 lines", body("<p>" + (lines(20) + kPicture).repeated(300) + "</p>"),
         nullptr},
        {"a picture after every 20 of 16,000 lines", body("<p>" + (lines(20) + kPicture).repeated(800) + "</p>"),
         "its paragraphs hold more pictures"},
    });
}

// Qt reads the text of a script, a style sheet's comments, a title, a head
// and comments, but lays none of it out: even at the largest page file the
// view opens (kMaxHelpFileBytes, 16 MiB) it reads them in under 0.25 s, so
// they are not counted as text. Markup inside them is still read as Qt
// reads it.
TEST(PageMeasureRuns, TextQtNeverShowsIsNotWeighedAsText)
{
    const QString hidden(600000, u'x');
    const QString shown = "<h1>Heading</h1><p>One paragraph.</p>";
    const std::vector<Case> cases = {
        {"a script of 600,000 characters",
         "<html><head><script>" + hidden + "</script></head><body>" + shown + "</body></html>", nullptr},
        {"a script in the body", body(shown + "<script>" + hidden + "</script>"), nullptr},
        {"a style sheet of one comment",
         "<html><head><style>/*" + hidden + "*/</style></head><body>" + shown + "</body></html>", nullptr},
        {"a title of 600,000 characters",
         "<html><head><title>" + hidden + "</title></head><body>" + shown + "</body></html>", nullptr},
        {"text in the head", "<html><head>" + hidden + "</head><body>" + shown + "</body></html>", nullptr},
        {"a comment", body("<!--" + hidden + "-->" + shown), nullptr},
        {"a script as large as a page file may be",
         "<html><head><script>" + QString(int(kMaxHelpFileBytes) - 100, u'x') + "</script></head><body>" + shown +
             "</body></html>",
         nullptr},
        {"the same text shown", body("<p>" + QString("word ").repeated(220000) + "</p>"), "it has more text"},
        {"markup in a script is read", body("<script>" + QString("<div>").repeated(int(kMaxPageNesting) + 1)),
         "its elements nest deeper"},
    };
    expectMeasures(cases);
    EXPECT_LT(measurePage(cases[0].html).characters, 100);
}

// Qt reads a run without a place to break a line to its end for every line
// it fills: the runs of a paragraph cost by their squared lengths together
// (49 runs of 10,000 in one paragraph: 0.5 s; 24 of 20,000: 0.88 s, 26:
// 1.1 s), and a change
// of format inside a run costs it the run's length again. The page's
// ordinary words cost nothing of this.
TEST(PageMeasureRuns, RunsAreWeighedTogetherByTheirSquaredLengths)
{
    const QString joined = QString(u'a') + QChar(0x00a0);
    const QString run10k = joined.repeated(4999) + "a ";
    const QString run20k = joined.repeated(9999) + "a ";
    const QString word = QStringLiteral("word ");
    expectMeasures({
        {"49 runs of 10,000 in one paragraph", body("<p>" + run10k.repeated(49) + "</p>"), nullptr},
        {"24 runs of 20,000 in one paragraph", body("<p>" + run20k.repeated(24) + "</p>"), nullptr},
        {"26 runs of 20,000 in one paragraph", body("<p>" + run20k.repeated(26) + "</p>"), "it has words longer"},
        // The sum is the page's: paragraphs each at a paragraph's bound would add up.
        {"26 runs of 20,000 in paragraphs of their own", body(("<p>" + run20k + "</p>").repeated(26)),
         "it has words longer"},
        {"26 runs of 20,000 in a table cell", body("<table><tr><td>" + run20k.repeated(26) + "</td></tr></table>"),
         "it has words longer"},
        {"24 runs of 20,000 in a table cell", body("<table><tr><td>" + run20k.repeated(24) + "</td></tr></table>"),
         nullptr},
        {"one run of 99,000", body("<p>" + joined.repeated(49500) + "</p>"), nullptr},
        {"one run of 101,000", body("<p>" + joined.repeated(50500) + "</p>"), "it has words longer"},
        {"190,000 ordinary words in one paragraph", body("<p>" + word.repeated(190000) + "</p>"), nullptr},
        {"a long address in each of 2,000 paragraphs",
         body(("<p>See <a href=\"x.htm\">" + QString(1000, u'u') + "</a> for more.</p>").repeated(500)), nullptr},
        {"a word in bold between every two words of 20,000",
         body("<p>" + QString("a <b>b</b> ").repeated(10000) + "</p>"), nullptr},
        {"a run of 2,000 with a change of format between every two letters, 40 times",
         body("<p>" + (QString("<b>x</b>y").repeated(1000) + " ").repeated(40) + "</p>"), nullptr},
        {"a run of 4,000 with a change of format between every two letters, 20 times",
         body("<p>" + (QString("<b>x</b>y").repeated(2000) + " ").repeated(20) + "</p>"), "it has words longer"},
    });
    // Text files are weighed by the same rules.
    EXPECT_TRUE(measureText(run10k.repeated(49)).notQuick.isEmpty());
    EXPECT_TRUE(measureText(run20k.repeated(26)).notQuick.startsWith("it has words longer"));
}

// For each picture in a paragraph Qt's reader lays out the paragraph so far
// once more: 4,000 pictures in one paragraph take 0.74 s, and so do 400
// after 100,000 characters; pictures in paragraphs of their own cost nothing
// of this.
TEST(PageMeasureRuns, PicturesAreWeighedByTheParagraphBeforeThem)
{
    const QString text = QString("word ").repeated(20000);
    expectMeasures({
        {"4,000 pictures in one paragraph", body("<p>" + kPicture.repeated(4000) + "</p>"), nullptr},
        {"5,000 pictures in one paragraph", body("<p>" + kPicture.repeated(5000) + "</p>"),
         "its paragraphs hold more pictures"},
        {"400 pictures after 100,000 characters", body("<p>" + text + kPicture.repeated(400) + "</p>"), nullptr},
        {"600 pictures after 100,000 characters", body("<p>" + text + kPicture.repeated(600) + "</p>"),
         "its paragraphs hold more pictures"},
        {"600 pictures before 100,000 characters", body("<p>" + kPicture.repeated(600) + text + "</p>"), nullptr},
        {"6,600 pictures in paragraphs of their own", body(("<p>" + kPicture + "</p>").repeated(6600)), nullptr},
        {"an icon in each of 2,000 lines of a paragraph",
         body("<p>" + QString("<img src=\"i.png\" width=16 height=16> item<br>").repeated(2000) + "</p>"), nullptr},
        {"an icon in each of 3,000 lines of a paragraph (1.06 s)",
         body("<p>" + QString("<img src=\"i.png\" width=16 height=16> item<br>").repeated(3000) + "</p>"),
         "its paragraphs hold more pictures"},
    });
}

// Qt's format store finds every anchor name and every font family list under
// one hash, so each new one is compared with all before it: 8,000 ids take
// it 0.96 s, 6,000 font families 0.8 s. The same name again is no new one.
TEST(PageMeasureRuns, DistinctAnchorNamesAndFontFamiliesAreCounted)
{
    const auto numbered = [](const QString& pattern, int count) {
        QString out;
        for (int i = 0; i < count; ++i)
            out += pattern.arg(i);
        return out;
    };
    const int past = int(kMaxDistinctNames) + 1;
    expectMeasures({
        {"an id on each of 5,000 paragraphs", body(numbered("<p id=\"s%1\">x</p>", 5000)), nullptr},
        {"an id on each of 6,001 paragraphs", body(numbered("<p id=\"s%1\">x</p>", past)), "it has more anchor names"},
        {"the same id on 20,000 spans", body("<p>" + QString("<span id=\"s\">x</span> ").repeated(20000) + "</p>"),
         nullptr},
        {"6,001 named anchors", body("<p>" + numbered("<a name=\"n%1\"></a>x ", past) + "</p>"),
         "it has more anchor names"},
        {"6,001 font families in style attributes",
         body("<p>" + numbered("<span style=\"font-family: f%1\">x</span> ", past) + "</p>"),
         "it has more anchor names"},
        {"6,001 font faces", body("<p>" + numbered("<font face=\"f%1\">x</font> ", past) + "</p>"),
         "it has more anchor names"},
        {"6,001 font families in a style sheet",
         "<html><head><style>" + numbered(".c%1 { font: 10px f%1 }\n", past) + "</style></head><body>x</body></html>",
         "it has more anchor names"},
        {"the same font family on 5,000 spans",
         body("<p>" + QString("<span style=\"font-family: serif\">x</span> ").repeated(5000) + "</p>"), nullptr},
    });
}
