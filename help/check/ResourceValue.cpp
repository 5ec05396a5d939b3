#include "help/check/ResourceValue.h"

#include <QBuffer>
#include <QImageReader>
#include <QPixmap>
#include <QTextDocument>

namespace help::check {

namespace {

QPixmap blankPicture()
{
    QPixmap blank(1, 1);
    blank.fill(Qt::transparent);
    return blank;
}

}  // namespace

QVariant resourceValue(int type, bool given, const QByteArray& data)
{
    if (type == QTextDocument::ImageResource) {
        if (!given)
            return blankPicture();
        QBuffer buffer;
        buffer.setData(data);
        QImageReader reader(&buffer);
        const QSize declared = reader.size();
        QImage image = reader.read();
        // The budget was drawn on by the size the header declares; a picture
        // that decodes larger than it said is not handed over.
        if (image.isNull() || !declared.isValid() || image.width() > declared.width() ||
            image.height() > declared.height())
            return blankPicture();
        // Qt draws a pixmap: a picture handed over as an image would be
        // converted again on every layout and every paint, seconds each for
        // a big one. The document keeps what it is handed, so this is done once.
        return QPixmap::fromImage(std::move(image));
    }
    if (type == QTextDocument::StyleSheetResource || type == QTextDocument::HtmlResource)
        return given ? QVariant(QString::fromUtf8(data)) : QVariant(QString());
    return given ? QVariant(data) : QVariant(QByteArray());
}

}  // namespace help::check
