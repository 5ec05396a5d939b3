// Draws the help window's 29 pictures as 24-bit BMP files: the navigation
// icons (each inactive, active where it has one, and its mask), the tab
// icons, the contents row icons, the splitter handle, the Find icon and the
// list tool icons. A mask is the icon's coverage in grey: black where the
// icon shows, white where it is clear. Row icons, the grabber and the Find
// icon are drawn on pure white, which the window leaves out; their own
// whites are 254.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

using Draw = std::function<void(QPainter&)>;

const QColor kInk(0x30, 0x34, 0x3C);
const QColor kOff(0x8A, 0x8E, 0x96);
const QColor kOn(0x1E, 0x6F, 0xC8);
const QColor kBook(0x2A, 0x5D, 0xB0);
const QColor kPaper(254, 254, 254);

// Drops any alpha by converting to three bytes a pixel, which makes the BMP 24-bit. A failed write
// is reported on stderr with its path and returned as false, so the caller can carry on with the
// other pictures.
bool save(const QImage& image, const QString& folder, const QString& name)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const QString path = folder + "/" + name + ".bmp";
    if (!rgb.save(path, "BMP")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Runs draw on a fully transparent canvas, so each pixel's alpha afterwards tells how much of it
// the shape covers. maskedPair uses the result both as the picture and as the source of the mask.
QImage coverage(QSize size, const Draw& draw)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without this fill, leftovers would show up as coverage.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return img;
}

// The icon over the bar's grey (so soft edges blend), and its mask.
bool maskedPair(const QString& folder, const QString& name, const QString& maskName, QSize size, const Draw& draw,
                bool withMask = true)
{
    const QImage shape = coverage(size, draw);
    QImage icon(size, QImage::Format_RGB32);
    icon.fill(QColor(0x9F, 0x9F, 0x9F));
    // The temporary painter ends with this statement, so painting on icon is finished before it is
    // saved.
    QPainter(&icon).drawImage(0, 0, shape);
    bool ok = save(icon, folder, name);
    if (withMask) {
        QImage mask(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                // Full coverage, alpha 255, gives 0 (black); none gives 255 (white); a soft edge
                // of alpha 128 gives 127.
                const int g = 255 - qAlpha(shape.pixel(x, y));
                mask.setPixel(x, y, qRgb(g, g, g));
            }
        // save stands before && so that the mask is still written when the icon failed.
        ok = save(mask, folder, maskName) && ok;
    }
    return ok;
}

// Draws straight onto pure white and writes no mask. Antialiasing starts off because a blended
// edge pixel would be neither the icon's colour nor the pure white that is left out.
bool onWhite(const QString& folder, const QString& name, QSize size, const Draw& draw)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    draw(p);
    return save(img, folder, name);
}

// For list tool icons, which have neither a mask nor a left-out colour: the light grey ground is
// part of the picture. The size is fixed at 15 by 16, so the draw functions must keep within that.
bool opaque(const QString& folder, const QString& name, const Draw& draw)
{
    QImage img(15, 16, QImage::Format_RGB32);
    img.fill(QColor(0xEB, 0xEB, 0xEB));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return save(img, folder, name);
}

// Coordinates suit a 15 by 19 picture. The left arrow mirrors the right one by x to 15 - x, so the
// tip moves from 14 to 1. The one-pixel outline reaches half a pixel outside the path, which the
// margins leave room for.
void arrow(QPainter& p, bool right, const QColor& c)
{
    QPainterPath a;
    if (right) {
        a.moveTo(14, 9.5);
        a.lineTo(6, 2);
        a.lineTo(6, 6.5);
        a.lineTo(1, 6.5);
        a.lineTo(1, 12.5);
        a.lineTo(6, 12.5);
        a.lineTo(6, 17);
    } else {
        a.moveTo(1, 9.5);
        a.lineTo(9, 2);
        a.lineTo(9, 6.5);
        a.lineTo(14, 6.5);
        a.lineTo(14, 12.5);
        a.lineTo(9, 12.5);
        a.lineTo(9, 17);
    }
    a.closeSubpath();
    p.fillPath(a, c);
    p.setPen(QPen(c.darker(140), 1));
    p.drawPath(a);
}

// Fills r from edge to edge with no outline, so r may be as large as the picture itself.
void triangle(QPainter& p, QRectF r, bool down, const QColor& c)
{
    QPainterPath t;
    if (down) {
        t.moveTo(r.left(), r.top());
        t.lineTo(r.right(), r.top());
        t.lineTo(r.center().x(), r.bottom());
    } else {
        t.moveTo(r.left(), r.bottom());
        t.lineTo(r.right(), r.bottom());
        t.lineTo(r.center().x(), r.top());
    }
    t.closeSubpath();
    p.fillPath(t, c);
}

void magnifier(QPainter& p, QPointF centre, double radius, const QColor& c)
{
    p.setPen(QPen(c, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, radius, radius);
    p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
    // The handle starts just outside the ring's centre line, about 1.06 radii out along the
    // diagonal, and ends at twice that. With centre 6.5 and radius 4.5 it runs from 9.875 to 13.25
    // in both x and y.
    const QPointF d(radius * 0.75, radius * 0.75);
    p.drawLine(centre + d, centre + d * 2.0);
}

void closedBook(QPainter& p, const QColor& cover)
{
    p.fillRect(QRect(3, 1, 11, 14), cover);
    p.fillRect(QRect(4, 13, 10, 2), kPaper);
    p.setPen(cover.darker(150));
    // Without antialiasing a one-pixel pen covers one pixel more than the rectangle's width and
    // height: columns 2 to 14 and rows 1 to 15. contentsmask in main repeats that area, so change
    // both together.
    p.drawRect(QRect(2, 1, 12, 14));
    p.drawLine(4, 1, 4, 12);
    p.setPen(QColor(0xE8, 0xC0, 0x40));
    p.drawLine(7, 4, 11, 4);
}

}  // namespace

int main(int argc, char** argv)
{
    // Must exist before the text icons use fonts. It also takes Qt's own options out of argc and
    // argv, so the check below counts only what is left.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-help-pictures <resources folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    bool ok = true;

    // Back and Next: grey while off, blue while on.
    ok &= maskedPair(out, "navback", "navbackmask", {15, 19}, [](QPainter& p) { arrow(p, false, kOff); });
    // No mask is written, so the mask name stays empty. The outline is the same as navback's and
    // only the colour differs, so navbackmask fits this picture too.
    ok &= maskedPair(
        out, "navbackcr", "", {15, 19}, [](QPainter& p) { arrow(p, false, kOn); }, false);
    ok &= maskedPair(out, "navnext", "navnextmask", {15, 19}, [](QPainter& p) { arrow(p, true, kOff); });
    ok &= maskedPair(
        out, "navnextcr", "", {15, 19}, [](QPainter& p) { arrow(p, true, kOn); }, false);
    ok &= maskedPair(out, "navhistory", "navhistorymask", {9, 6},
                     [](QPainter& p) { triangle(p, QRectF(0, 0, 9, 6), true, kOff); });
    ok &= maskedPair(
        out, "navhistorycr", "", {9, 6}, [](QPainter& p) { triangle(p, QRectF(0, 0, 9, 6), true, kOn); }, false);
    ok &= maskedPair(out, "navhome", "navhomemask", {19, 19}, [](QPainter& p) {
        QPainterPath roof;
        roof.moveTo(1, 10);
        roof.lineTo(9.5, 1.5);
        roof.lineTo(18, 10);
        roof.closeSubpath();
        p.fillPath(roof, QColor(0xB0, 0x3A, 0x2E));
        // The walls overlap the roof's base by half a pixel so no gap shows; the door and the
        // outline go on top.
        p.fillRect(QRectF(4, 9.5, 11, 8.5), QColor(0xF2, 0xE6, 0xC8));
        p.fillRect(QRectF(8, 12, 3.5, 6), QColor(0x6B, 0x45, 0x2A));
        p.setPen(QPen(kInk, 1));
        p.drawRect(QRectF(4, 9.5, 11, 8.5));
    });
    ok &= maskedPair(out, "navprint", "navprintmask", {19, 19}, [](QPainter& p) {
        p.fillRect(QRectF(5, 1, 9, 6), kPaper);
        // The order makes the layers: the body covers the foot of the upper sheet, then the lower
        // sheet covers the front of the body. The outlines come last so that both sheets show
        // complete.
        p.fillRect(QRectF(1, 6, 17, 8), QColor(0x5A, 0x5E, 0x66));
        p.fillRect(QRectF(5, 11, 9, 7), kPaper);
        p.setPen(QPen(kInk, 1));
        p.drawRect(QRectF(5, 1, 9, 6));
        p.drawRect(QRectF(5, 11, 9, 7));
    });
    ok &= maskedPair(out, "navindex", "navindexmask", {17, 16}, [](QPainter& p) {
        p.fillRect(QRectF(1, 1, 15, 14), kPaper);
        p.setPen(QPen(kInk, 1));
        p.drawRect(QRectF(1.5, 1.5, 14, 13));
        // Gives three rows, at y 4, 7 and 10; the next, 13, is past the limit.
        for (int y = 4; y <= 12; y += 3) {
            p.fillRect(QRectF(3.5, y, 2, 2), kBook);
            p.drawLine(QPointF(7, y + 1), QPointF(13.5, y + 1));
        }
    });
    ok &= maskedPair(out, "navsearch", "navsearchmask", {17, 16},
                     [](QPainter& p) { magnifier(p, QPointF(6.5, 6.5), 4.5, kInk); });
    // The Contents tab's mask is bookblue's coverage.
    {
        QImage mask(16, 16, QImage::Format_RGB32);
        mask.fill(Qt::white);
        QPainter p(&mask);
        // Spans columns 2 to 14 and rows 1 to 15, the pixels closedBook paints including its
        // outline.
        p.fillRect(QRect(2, 1, 13, 15), Qt::black);
        ok &= save(mask, out, "contentsmask");
    }
    ok &= onWhite(out, "bookblue", {16, 16}, [](QPainter& p) { closedBook(p, kBook); });
    ok &= onWhite(out, "bookblueopen", {16, 16}, [](QPainter& p) {
        // The pages need kPaper; in pure white they would be left out along with the background.
        p.fillRect(QRect(1, 3, 7, 10), kPaper);
        p.fillRect(QRect(8, 3, 7, 10), kPaper);
        p.setPen(kBook);
        p.drawRect(QRect(0, 2, 15, 11));
        p.drawLine(8, 2, 8, 13);
        p.setPen(QColor(0x90, 0x94, 0x9C));
        for (int y = 5; y <= 11; y += 2) {
            p.drawLine(2, y, 6, y);
            p.drawLine(10, y, 14, y);
        }
        p.fillRect(QRect(1, 14, 14, 1), kBook);
    });
    ok &= onWhite(out, "docwhite", {16, 16}, [](QPainter& p) {
        p.fillRect(QRect(3, 1, 10, 14), kPaper);
        p.setPen(QColor(0x70, 0x74, 0x7C));
        p.drawRect(QRect(3, 1, 10, 14));
        p.drawLine(10, 1, 13, 4);
        p.setPen(QColor(0xA0, 0xA4, 0xAC));
        for (int y = 5; y <= 12; y += 2)
            p.drawLine(5, y, 11, y);
    });
    ok &= onWhite(out, "grabber", {3, 24}, [](QPainter& p) {
        // Seven bars, at y 2, 5 and so on to 20, each one pixel high and the full width.
        for (int y = 2; y < 22; y += 3)
            p.fillRect(QRect(0, y, 3, 1), QColor(0x80, 0x80, 0x80));
    });
    ok &= onWhite(out, "navfind", {16, 16}, [](QPainter& p) {
        // Overrides the setting from onWhite, so the ring and handle get soft edges that blend
        // into white.
        p.setRenderHint(QPainter::Antialiasing);
        magnifier(p, QPointF(6, 6), 4, kInk);
    });
    ok &= opaque(out, "navlstup", [](QPainter& p) { triangle(p, QRectF(3, 5, 9, 6), false, kInk); });
    ok &= opaque(out, "navlstdown", [](QPainter& p) { triangle(p, QRectF(3, 5, 9, 6), true, kInk); });
    ok &= opaque(out, "navlstcoll", [](QPainter& p) {
        p.setPen(QPen(kInk, 1));
        // The half-pixel coordinates centre the one-pixel pen on whole pixels, which keeps the
        // lines sharp under antialiasing.
        p.drawRect(QRectF(2.5, 3.5, 10, 10));
        p.drawLine(QPointF(5, 8.5), QPointF(10, 8.5));
    });
    ok &= opaque(out, "navlstexp", [](QPainter& p) {
        p.setPen(QPen(kInk, 1));
        p.drawRect(QRectF(2.5, 3.5, 10, 10));
        p.drawLine(QPointF(5, 8.5), QPointF(10, 8.5));
        // The box and bar match navlstcoll; this stroke through the box's centre, 7.5 by 8.5,
        // turns the minus into a plus.
        p.drawLine(QPointF(7.5, 6), QPointF(7.5, 11));
    });
    ok &= opaque(out, "navtssmall", [](QPainter& p) {
        QFont f("DejaVu Sans");
        // A size in pixels keeps the letter independent of the screen's resolution. If the font is
        // not installed, Qt substitutes another and the picture changes.
        f.setPixelSize(9);
        f.setBold(true);
        p.setFont(f);
        p.setPen(kInk);
        p.drawText(QRectF(0, 2, 15, 14), Qt::AlignCenter, "A");
    });
    ok &= opaque(out, "navtslarge", [](QPainter& p) {
        QFont f("DejaVu Sans");
        f.setPixelSize(14);
        f.setBold(true);
        p.setFont(f);
        p.setPen(kInk);
        p.drawText(QRectF(0, 0, 15, 16), Qt::AlignCenter, "A");
    });
    // Since &= does not short-circuit, every picture is attempted after a failure, and one failure
    // is enough for exit code 1. Code 2 means wrong usage.
    return ok ? 0 : 1;
}
