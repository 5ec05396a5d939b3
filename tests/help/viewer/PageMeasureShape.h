#pragma once

// What checks the page measure against Qt itself, shared by its test and its
// fuzz target: the structure QTextDocument built from a page (frames and how
// deep they nest, tables, lists, paragraphs), the counts of the measure that
// fall short of it, and small pages put together from pieces that Qt's reader
// and a careless one read differently.

#include "help/viewer/PageMeasure.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>

namespace pagemeasuretest {

struct DocumentShape {
    qsizetype frames = 0;
    int frameDepth = 0;
    qsizetype tables = 0;
    qsizetype lists = 0;
    qsizetype blocks = 0;
};

inline void walkFrames(const QTextFrame* frame, int depth, DocumentShape& shape)
{
    for (const QTextFrame* child : frame->childFrames()) {
        ++shape.frames;
        if (qobject_cast<const QTextTable*>(child))
            ++shape.tables;
        shape.frameDepth = std::max(shape.frameDepth, depth + 1);
        walkFrames(child, depth + 1, shape);
    }
}

inline DocumentShape shapeOf(const QTextDocument& doc)
{
    DocumentShape shape;
    walkFrames(doc.rootFrame(), 0, shape);
    QSet<const QTextList*> lists;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (b.textList())
            lists.insert(b.textList());
    shape.lists = lists.size();
    shape.blocks = doc.blockCount();
    return shape;
}

// The counts of the measure below what Qt built; empty when there are none.
inline QString shortfall(const help::PageMeasure& m, const DocumentShape& qt)
{
    QStringList faults;
    const auto check = [&](const char* what, qsizetype measured, qsizetype built) {
        if (measured < built)
            faults << QStringLiteral("%1 %2 < %3").arg(QLatin1String(what)).arg(measured).arg(built);
    };
    check("frames", m.frames, qt.frames);
    check("frame depth", m.frameDepth, qt.frameDepth);
    check("tables", m.tables, qt.tables);
    check("lists", m.lists, qt.lists);
    check("blocks", m.blocks, qt.blocks);
    return faults.join(QStringLiteral(", "));
}

// Pieces of markup, many spelled as only Qt's reader takes them.
inline const QStringList& pieces()
{
    static const QStringList list{
        "<table>",
        "< table>",
        "<t&#97;ble>",
        "<\"table\">",
        "<'table'>",
        "<TABLE border=1>",
        "</table>",
        "<table style=\"-qt-table-type: frame\">",
        "<table/>",
        "<tr>",
        "< tr>",
        "</tr>",
        "<td>",
        "<td colspan=3>",
        "<td rowspan=\"2\">",
        "<th>",
        "</td>",
        "<thead>",
        "<tbody>",
        "</tbody>",
        "<caption>",
        "<ul>",
        "<ol>",
        "</ul>",
        "</ol>",
        "<li>",
        "</li>",
        "<dl>",
        "<dt>",
        "<dd>",
        "<p>",
        "</p>",
        "<div>",
        "</div>",
        "<h1>",
        "</h1>",
        "<b>",
        "</b>",
        "<b x=a'b>",
        "<span title=\"<table>\">",
        "<br>",
        "</br>",
        "<br/>",
        "<hr>",
        "<img src=p.png>",
        "<img align=left>",
        "<img style=\"float: right\">",
        "<pre>",
        "</pre>",
        "\n",
        "x",
        "text ",
        " ",
        "\u05d0\u05d1",
        "&#x2029;",
        "&amp;",
        "&",
        "<",
        ">",
        "\"",
        "'",
        "<>",
        "</>",
        "<!-- ",
        " -->",
        "<!x>",
        "<textarea>",
        "</textarea>",
        "<head>",
        "</head>",
        "<title>",
        "</title>",
        "<style>",
        "p { white-space: pre }",
        "</style>",
        "<script>",
        "</script>",
        "<body>",
        "<html>",
        "<qt>",
        "<meta name=qrichtext content=1>",
        "<!--StartFragment-->",
        "<!--EndFragment-->",
        "<a href=x>",
        "</a>",
        "<unknown>",
        "</unknown>",
        "<center>",
        "<blockquote>",
        "<p style=\"-qt-paragraph-type: empty\">",
    };
    return list;
}

// A page of the pieces the bytes pick, one byte each.
inline QString pageOfPieces(const QByteArray& picks)
{
    QString page;
    for (const char c : picks)
        page += pieces()[int(quint8(c)) % pieces().size()];
    return page;
}

}  // namespace pagemeasuretest
