/*
 * Loads the icon and its mask from disk, merges them into one pixmap with transparency and caches
 * the result. icon48() gets the mask from icon48mask(), which has its own cache, and both read
 * through loadResource(). A null pixmap in a cache means "not loaded", so a function whose own
 * read failed tries again on its next call.
 */
#include "ui/dialogs/ProgramIcon.h"

#include "core/Globals.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

namespace dialogs {

namespace {

// Made on first use (a pixmap needs the application) and kept for the
// program's life, never destroyed after the application is gone.
QPixmap& iconCache()
{
    static auto* cache = new QPixmap;
    return *cache;
}

QPixmap& maskCache()
{
    static auto* cache = new QPixmap;
    return *cache;
}

QPixmap loadResource(const QString& name)
{
    const QString folder = resourcesFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    QImage image;
    if (!image.load(QDir(folder).filePath(name)))
        return {};
    return QPixmap::fromImage(image);
}

}  // namespace

QString resourcesFolder()
{
    if (Globals::appHelpFolder.isEmpty())
        return {};
    // Cleaning drops a trailing slash first: "/opt/app/Help/" becomes "/opt/app/Help", whose
    // absolutePath() is "/opt/app". With the slash left on, the result would be the help folder
    // itself.
    return QFileInfo(QDir::cleanPath(Globals::appHelpFolder)).absolutePath();
}

QPixmap icon48mask()
{
    if (maskCache().isNull())
        maskCache() = loadResource(QStringLiteral("icon-48-mask.png"));
    return maskCache();
}

QPixmap icon48()
{
    if (!iconCache().isNull())
        return iconCache();
    QPixmap icon = loadResource(QStringLiteral("icon-48.png"));
    if (icon.isNull())
        return {};
    const QPixmap mask = icon48mask();
    if (!mask.isNull()) {
        // The mask's grey level becomes the icon's opacity: black opaque, white clear.
        QImage alpha = mask.toImage().convertToFormat(QImage::Format_Grayscale8).scaled(icon.size());
        // Grey 0 becomes 255 and keeps the icon's pixel whole; grey 64 becomes 191, about three
        // quarters opaque.
        alpha.invertPixels();
        QImage argb = icon.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage alphaArgb(argb.size(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < alpha.height(); ++y) {
            const uchar* src = alpha.constScanLine(y);
            auto* dst = reinterpret_cast<QRgb*>(alphaArgb.scanLine(y));
            for (int x = 0; x < alpha.width(); ++x)
                dst[x] = qRgba(0, 0, 0, src[x]);
        }
        QPainter p(&argb);
        // DestinationIn keeps the icon's colours and scales them by the alpha of the picture drawn
        // over it, so the black in alphaArgb never shows and transparency the icon already had is
        // retained.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, alphaArgb);
        p.end();
        icon = QPixmap::fromImage(argb);
    }
    iconCache() = icon;
    return iconCache();
}

void forgetIconCacheForTests()
{
    iconCache() = QPixmap();
    maskCache() = QPixmap();
}

}  // namespace dialogs
