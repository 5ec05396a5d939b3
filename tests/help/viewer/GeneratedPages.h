#pragma once

// A generated page, and Qt's own layout of one without a limit: shared by
// the tests of the page check and help-pages-bench.

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QString>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <vector>

namespace pagegen {

struct GeneratedPage {
    QString what;
    QString html;
    bool shown = false;  // what the view is to do: show it, or refuse it
};

inline QString bodyOf(const QString& inner)
{
    return "<html><head><title>T</title></head><body>" + inner + "</body></html>";
}

// The width of the view in the help window's usual size.
constexpr int kUsualWidth = 440;

// The document Qt builds from a page, laid out in full at a width: its
// height, and the milliseconds it took.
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

inline Layout layOut(const QString& html, int width = kUsualWidth)
{
    QElapsedTimer timer;
    timer.start();
    ViewLikeDocument doc;
    doc.setTextWidth(width);
    doc.setHtml(html);
    const double height = doc.documentLayout()->documentSize().height();
    return {height, double(timer.nsecsElapsed()) / 1e6};
}

}  // namespace pagegen
