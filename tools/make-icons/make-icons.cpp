// Draws resources/icon-48.png and resources/icon-48-mask.png: a small radio
// module board with its antenna sending waves. The mask is the icon's
// coverage in grey: black where the icon shows, white where it is clear.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

void drawIcon(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    // The board.
    QPainterPath board;
    board.addRoundedRect(QRectF(4.5, 20.5, 34, 24), 3.5, 3.5);
    p.fillPath(board, QColor(0x1F, 0x7A, 0x4D));
    p.setPen(QPen(QColor(0x0E, 0x4A, 0x2D), 1));
    p.drawPath(board);
    // Edge connector pins along the bottom.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE0, 0xB0, 0x40));
    for (int x = 9; x <= 33; x += 4)
        p.drawRect(QRectF(x, 40.5, 2, 3.5));
    // The chip.
    p.setBrush(QColor(0x22, 0x22, 0x26));
    p.drawRoundedRect(QRectF(11, 25, 14, 11), 1.5, 1.5);
    p.setPen(QPen(QColor(0xC8, 0xC8, 0xC8), 1));
    for (int y = 27; y <= 34; y += 3) {
        p.drawLine(QPointF(9, y), QPointF(11, y));
        p.drawLine(QPointF(25, y), QPointF(27, y));
    }
    // A status light.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0x50, 0x30));
    p.drawEllipse(QPointF(32, 27), 2.2, 2.2);
    // The antenna.
    p.setPen(QPen(QColor(0x40, 0x40, 0x48), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(33, 21), QPointF(33, 7));
    p.setBrush(QColor(0x40, 0x40, 0x48));
    p.drawEllipse(QPointF(33, 6), 2, 2);
    // Waves.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x1E, 0x6F, 0xD9), 2, Qt::SolidLine, Qt::RoundCap));
    for (int r : {6, 11}) {
        const QRectF box(33 - r, 6 - r, 2 * r, 2 * r);
        p.drawArc(box, -40 * 16, 80 * 16);
        p.drawArc(box, 140 * 16, 80 * 16);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-icons <resources folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QImage icon(48, 48, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    {
        QPainter p(&icon);
        drawIcon(p);
    }
    QImage mask(48, 48, QImage::Format_Grayscale8);
    for (int y = 0; y < 48; ++y) {
        uchar* line = mask.scanLine(y);
        for (int x = 0; x < 48; ++x)
            line[x] = static_cast<uchar>(255 - qAlpha(icon.pixel(x, y)));
    }
    if (!icon.save(folder + "/icon-48.png") || !mask.save(folder + "/icon-48-mask.png")) {
        std::fprintf(stderr, "make-icons: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
