#pragma once

// Pages built from every entry of what Qt's reader supports
// (help::supportedHtml()), at and just past each bound the measure sets,
// shared by the page measure's test (a short run, checking the measure's
// verdicts and its height against Qt's) and help-pages-bench (a long run,
// timing every page the measure passes against QTextDocument itself).

#include "help/viewer/PageMeasure.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QString>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <vector>

namespace pagemeasuretest {

struct GeneratedPage {
    QString what;
    QString html;
    bool shown = false;  // what the measure is to say: shown, or refused
};

inline QString bodyOf(const QString& inner)
{
    return "<html><head><title>T</title></head><body>" + inner + "</body></html>";
}

// The entry's piece with its value, or as it stands when it takes none.
inline QString pieceOf(const help::Supported& s, const QString& value)
{
    return QString::fromUtf8(s.sample).replace(QLatin1String("%1"), value);
}

// Within every count's bound; with quick, proved cheap by the quick road as a whole.
inline bool shownByMeasure(const QString& html, bool quick = false)
{
    const help::PageMeasure m = help::measurePage(html);
    return quick ? help::provedCheap(m) : m.notQuick.isEmpty();
}

// The most times (up to cap) the piece repeats in a page the measure shows;
// 0 when not even once. The measure's bounds only grow with the page, so
// halving finds it.
inline int mostRepeats(const QString& piece, int cap, const std::function<QString(const QString&)>& wrap = bodyOf,
                       bool quick = false)
{
    if (!shownByMeasure(wrap(piece), quick))
        return 0;
    int low = 1, high = cap;
    if (shownByMeasure(wrap(piece.repeated(high)), quick))
        return high;
    while (high - low > 1) {
        const int mid = low + (high - low) / 2;
        (shownByMeasure(wrap(piece.repeated(mid)), quick) ? low : high) = mid;
    }
    return low;
}

// For each entry that takes a value with a bound: one piece at the bound
// (shown) and one past it (refused). For every entry: the piece repeated
// cap times (refused: nothing repeats without a bound) or, when searching,
// as often as the measure still shows it and once more (refused).
inline std::vector<GeneratedPage> pagesAtBounds(int cap, bool search, bool quick = false)
{
    std::vector<GeneratedPage> pages;
    for (const help::Supported& s : help::supportedHtml()) {
        if (s.weight == help::Supported::Weight::Refused || !*s.sample)
            continue;
        const QString name = QString::fromUtf8(s.name) + " (" + QString::fromUtf8(s.sample).left(60) + ")";
        QString value = QStringLiteral("8");
        if (s.bound > 0) {
            value = QString::number(s.bound, 'g', 12);
            pages.push_back({name + " at its bound", bodyOf(pieceOf(s, value)), true});
            pages.push_back(
                {name + " past its bound", bodyOf(pieceOf(s, QString::number(s.bound * 1.5 + 2, 'g', 12))), false});
        } else if (s.weight == help::Supported::Weight::Value && QByteArray(s.sample).contains("%1")) {
            // The value stands in an attribute with a few more characters around it.
            pages.push_back(
                {name + " at the value bound", bodyOf(pieceOf(s, QString(help::kMaxAttributeValue - 64, u'v'))), true});
            pages.push_back({name + " past the value bound",
                             bodyOf(pieceOf(s, QString(help::kMaxAttributeValue + 1, u'v'))), false});
            if (search)
                value = QString(1000, u'v');
        }
        const QString piece = pieceOf(s, value);
        if (!search) {
            pages.push_back({name + " x" + QString::number(cap), bodyOf(piece.repeated(cap)), false});
            continue;
        }
        const int n = mostRepeats(piece, cap, bodyOf, quick);
        if (n > 0)
            pages.push_back({name + " x" + QString::number(n), bodyOf(piece.repeated(n)), true});
        if (n < cap)
            pages.push_back({name + " x" + QString::number(n + 1), bodyOf(piece.repeated(n + 1)), false});
    }
    return pages;
}

// Random mixtures: a few entries at random values up to their bounds, in
// random containers, repeated as often as the measure shows the page.
inline GeneratedPage mixedPage(QRandomGenerator& random, int cap, bool quick = false)
{
    const auto all = help::supportedHtml();
    static const char* const containers[][2] = {
        {"", ""},
        {"<table border=1 cellpadding=4><tr><td>", "</td><td>x</td></tr></table>"},
        {"<ul><li>", "</ul>"},
        {"<blockquote>", "</blockquote>"},
        {"<p style=\"white-space:nowrap\">", "</p>"},
        {"<div style=\"font-size:300px\">", "</div>"},
    };
    QString piece;
    QString what;
    const int entries = int(random.bounded(1, 5));
    for (int e = 0; e < entries; ++e) {
        const help::Supported& s = all[size_t(random.bounded(int(all.size())))];
        if (s.weight == help::Supported::Weight::Refused || !*s.sample)
            continue;
        const double bound = s.bound > 0 ? s.bound : 1000;
        const QString value = QString::number(std::floor(bound * random.bounded(1.0)) + 1, 'g', 12);
        const auto& c = containers[random.bounded(int(std::size(containers)))];
        piece += QString::fromUtf8(c[0]) + pieceOf(s, value) + QString::fromUtf8(c[1]);
        what += QString::fromUtf8(s.name) + "=" + value + " ";
    }
    const int n = std::max(mostRepeats(piece, cap, bodyOf, quick), 1);
    return {what + "x" + QString::number(n), bodyOf(piece.repeated(n)),
            shownByMeasure(bodyOf(piece.repeated(n)), quick)};
}

// The document Qt builds from a page, laid out in full at the width the
// measure estimates for: its height, and the milliseconds it took.
struct Layout {
    double height = 0;
    double ms = 0;
};

// A document that answers every resource as the view answers one it
// refuses or cannot find: a blank picture, an empty sheet; never the disk.
class ViewLikeDocument : public QTextDocument {
protected:
    QVariant loadResource(int type, const QUrl&) override
    {
        if (type == QTextDocument::ImageResource) {
            QImage blank(1, 1, QImage::Format_ARGB32);
            blank.fill(Qt::transparent);
            return blank;
        }
        return QString();
    }
};

inline Layout layOut(const QString& html, int width = help::kMeasureWidth)
{
    QElapsedTimer timer;
    timer.start();
    ViewLikeDocument doc;
    doc.setTextWidth(width);
    doc.setHtml(html);
    const double height = doc.documentLayout()->documentSize().height();
    return {height, double(timer.nsecsElapsed()) / 1e6};
}

}  // namespace pagemeasuretest
