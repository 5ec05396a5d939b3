// The highlight and the page reader it shares with the view's measure,
// checked against Qt's own reader: QTextDocument::setHtml on the page before
// and after marking.

#include "help/engine/HtmlTokens.h"
#include "help/engine/PageText.h"
#include "help/engine/SearchHighlight.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QTextBlock>
#include <QTextDocument>

using namespace help;

namespace {

struct Shown {
    QString plain;
    QStringList marked;  // the runs shown with the mark's background, in order
};

Shown shownBy(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    Shown shown;
    shown.plain = document.toPlainText();
    const QColor markColor(QStringLiteral("#FFFF66"));
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().background().color() == markColor)
                shown.marked << fragment.text();
        }
    }
    return shown;
}

}  // namespace

// Each page holds "zz" where the view shows it `shown` times and in places
// it does not show (tags, comments, scripts); tags spelled as Qt reads them.
TEST(SearchHighlightAsQtReads, MarksExactlyTheTextTheViewShows)
{
    struct Case {
        const char* page;
        int shown;
    };
    const Case cases[] = {
        {"<body>< b>zz</b> and < b class=zz>zz</b>", 2},  // a blank after "<"
        {"<body><b x=a'b>zz</b> zz", 2},                  // a quote in an unquoted value is a character
        {"<body><b x=a'zz>zz</b> zz", 2},
        {"<body><t&#97;ble><tr><td>zz</td><td>zz</td></tr></table>", 2},  // a reference in a name
        {"<body><textarea>zz</textarea> zz", 2},                          // no such element: its text is shown
        {"<body>a < b zz> zz", 1},                                        // "<" opens a tag even in running text
        {"<body><a title=\"x>zz\">zz</a>", 1},                            // a quoted ">" is inside the tag
        {"<body><a title='x>zz'>zz</a>", 1},
        {"<body><\"b zz>\">zz</b>", 1},
        {"<body><!-- a > zz -->zz", 1},  // a comment runs to "-->"
        {"<body><p>zz</p><script>x = 'zz';</script><style>p{zz:1}</style><p>zz", 2},
        // "<zz" opens a tag whose quoted value hides the script's end tag: the rest is script.
        {"<body><p>zz</p><script>if (a<zz) x = 'zz';</script><style>p{zz:1}</style><p>zz", 1},
        {"<html><head><title>zz</title><body>zz", 1},  // an unclosed head: marked from the body on
        {"<body>caf&eacute; zz &hellip;zz", 2},
        {"<body><pre>\nzz\n  zz</pre>", 2},
        {"<body><p>zz <b>zz", 2},       // end tags left out
        {"<body>zz <p title=\"zz", 1},  // a tag cut short by the page's end
    };
    for (const Case& c : cases) {
        const QString page = QString::fromUtf8(c.page);
        const QString marked = highlightPage(QStringLiteral("zz"), page);
        const Shown before = shownBy(page);
        const Shown after = shownBy(marked);
        EXPECT_EQ(after.plain.toLower(), before.plain.toLower()) << c.page << "\n" << marked.toStdString();
        EXPECT_EQ(after.marked, QStringList(c.shown, QStringLiteral("ZZ"))) << c.page << "\n" << marked.toStdString();
        // The view shows exactly as many as are marked.
        EXPECT_EQ(before.plain.count(QStringLiteral("zz")), c.shown) << c.page;
    }
}

// References are matched as the view shows them, and a mark never splits one.
TEST(SearchHighlightAsQtReads, MarksReferencesAsTheViewShowsThem)
{
    struct Case {
        const char* text;
        const char* page;
        QStringList marked;
    };
    const Case cases[] = {
        {"café", "<body>caf&eacute; caf&#233; caf&#xE9; cafe", {"CAFÉ", "CAFÉ", "CAFÉ"}},
        {"a < b", "<body>a &lt; b and a &LT; b", {"A &LT; B", "A &LT; B"}},
        {"eacute", "<body>&eacute; &amp;eacute;", {"EACUTE"}},
        {"hellip", "<body>&hellip; hellip", {"HELLIP"}},         // a name Qt knows and this reader does not
        {"&", "<body>a&amp<b>b</b> c&amp", {"&", "&"}},          // a reference may end at the page's end only
        {"\u2013", "<body>&ndash; &#150; &mdash;", {"\u2013"}},  // "&ndash;" is uncertain here
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString page = QString::fromUtf8(c.page);
        const Shown before = shownBy(page);
        const Shown after = shownBy(highlightPage(text, page));
        EXPECT_EQ(after.plain.toLower(), before.plain.toLower()) << c.page;
        QStringList expected = c.marked;
        for (QString& m : expected)
            m = m.replace(QStringLiteral("&LT;"), QStringLiteral("<"));
        EXPECT_EQ(after.marked, expected) << c.page;
    }
}

// Every reference this reader decodes reads as Qt reads it: the names it
// knows itself, the book table's names it shares, numbers in both bases and
// the Windows-1252 range. What it calls uncertain is left alone.
TEST(SearchHighlightAsQtReads, ReferencesDecodeAsQtDecodesThem)
{
    QStringList spellings = {"&amp;",  "&AMP;",     "&lt;",    "&GT;",  "&quot;", "&apos;",
                             "&nbsp;", "&shy;",     "&lrm;",   "&#65;", "&#x41;", "&#X41;",
                             "&#150;", "&#x1F600;", "&#0233;", "&amp",  "&#233",  "&eacute"};
    for (const CharacterReference& r : characterReferences()) {
        spellings << QString::fromUtf16(r.numeric);
        if (standardBookReference(QStringView(r.named).mid(1, QStringView(r.named).size() - 2)) != 0)
            spellings << QString::fromUtf16(r.named);
    }
    for (const QString& spelling : spellings) {
        const HtmlReference r = readReference(spelling, 0);
        ASSERT_EQ(r.length, spelling.size()) << spelling.toStdString();
        ASSERT_FALSE(r.uncertain) << spelling.toStdString();
        QTextDocument document;
        document.setHtml("x" + spelling);
        EXPECT_EQ("x" + r.text, document.toRawText()) << spelling.toStdString();
    }
    // The book's own readings of "&minus;" and "&mdash;" are not Qt's: not shared.
    EXPECT_EQ(standardBookReference(u"minus"), 0u);
    EXPECT_EQ(standardBookReference(u"mdash"), 0u);
    EXPECT_EQ(standardBookReference(u"EACUTE"), 0u);
    EXPECT_TRUE(readReference(u"&hellip;", 0).uncertain);
    EXPECT_EQ(readReference(u"&a b;", 0).length, 0);
    EXPECT_EQ(readReference(u"&toolongname;", 0).length, 0);
}
