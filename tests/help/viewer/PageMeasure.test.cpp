#include "help/viewer/PageMeasure.h"

#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>

using namespace help;

namespace {

QString repeated(const QString& part, int times) { return part.repeated(times); }

QString body(const QString& inner) { return "<html><head><title>T</title></head><body>" + inner + "</body></html>"; }

}  // namespace

// Pages as help books write them fit; a page whose nesting or size would
// freeze the layout does not, whether its elements are closed or not.
TEST(PageMeasure, RealPagesFitAndDeepOrHugeOnesDoNot)
{
    const struct {
        const char* what;
        QString html;
        const char* refusal;  // how the refusal starts; nullptr when the page fits
    } cases[] = {
        {"a plain page", body("<h1>Title</h1><p>Text <b>bold</b> <a href=\"x.htm\">link</a></p>"), nullptr},
        {"a list of 1,000 unclosed items", body("<ul>" + repeated("<li>item <i>x</i>", 1000) + "</ul>"), nullptr},
        {"a definition list left open", body("<dl>" + repeated("<dt>term<dd>text", 500) + "</dl>"), nullptr},
        {"500 unclosed paragraphs", body(repeated("<p>text", 500)), nullptr},
        {"a table of unclosed rows and cells", body("<table>" + repeated("<tr><td>a<td>b<td>c", 60) + "</table>"),
         nullptr},
        {"three nested tables", body(repeated("<table><tr><td>", 3) + "x" + repeated("</td></tr></table>", 3)),
         nullptr},
        {"markup in comments, scripts and attributes",
         body("<!-- " + repeated("<div>", 100) + " --><p title=\"<div><div>\">x</p><style>" + repeated("<div>", 100) +
              "</style>"),
         nullptr},
        {"a stray end tag and a lone <", body("</div></table><p>a < b</p>"), nullptr},
        {"20 unclosed tables", body(repeated("<table><tr><td>", 20)), "its tables nest deeper than 8"},
        {"9 closed tables", body(repeated("<table><tr><td>", 9) + repeated("</td></tr></table>", 9)),
         "its tables nest deeper than 8"},
        {"33 nested divisions", body(repeated("<div>", 33) + repeated("</div>", 33)), "its elements nest deeper"},
        {"4,000 unclosed spans", body(repeated("<span>x", 4000)), "its elements nest deeper"},
        {"4,000 nested lists", body(repeated("<ul><li>", 4000)), "its elements nest deeper"},
        {"paragraphs inside divisions", body(repeated("<p><div>", 20)), "its elements nest deeper"},
        {"nesting after a quote that never closes", body("<p title=\"x>" + repeated("<div>", 40)),
         "its elements nest deeper"},
        {"20,001 line breaks", body(repeated("<br>", 20001)), "it has more elements"},
        {"2,001 table cells", body("<table><tr>" + repeated("<td>x</td>", 2001) + "</tr></table>"),
         "it has more elements"},
    };
    for (const auto& c : cases) {
        const PageMeasure m = measurePage(c.html);
        if (c.refusal)
            EXPECT_TRUE(m.refusal.startsWith(c.refusal)) << c.what << ": " << m.refusal.toStdString();
        else
            EXPECT_TRUE(m.refusal.isEmpty()) << c.what << ": " << m.refusal.toStdString();
    }
    EXPECT_EQ(measurePage(body("<ul>" + repeated("<li>x", 100) + "</ul>")).depth, 4);

    EXPECT_TRUE(measureText(QString("line\n").repeated(kMaxPageWeight - 1)).refusal.isEmpty());
    EXPECT_TRUE(measureText(QString("line\n").repeated(kMaxPageWeight)).refusal.startsWith("it has more lines"));
}

TEST(PageMeasure, EveryPageOfTheShippedBookFits)
{
    int pages = 0;
    QDirIterator it(testsupport::sourceDir() + "/resources/Help", {"*.htm", "*.html"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const PageMeasure m = measurePage(QString::fromUtf8(f.readAll()));
        EXPECT_TRUE(m.refusal.isEmpty()) << f.fileName().toStdString() << ": " << m.refusal.toStdString();
        EXPECT_LE(m.depth, kMaxPageNesting / 2) << f.fileName().toStdString();
        ++pages;
    }
    EXPECT_GT(pages, 0);
}
