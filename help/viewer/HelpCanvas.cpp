/*
 * Supplies a widget that leaves its painting and mouse handling to callbacks, and two helpers that
 * make parts of a picture transparent. A real click and a press from assistive technology both end
 * in onMouseDown.
 */
#include "help/viewer/HelpCanvas.h"

#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>

namespace {

// A canvas that answers the mouse is a button to assistive technology, named
// by its accessible name (the window gives its tip) and pressed as a click.
class CanvasAccessible : public QAccessibleWidget {
public:
    explicit CanvasAccessible(HelpCanvas* canvas) : QAccessibleWidget(canvas) {}

    // The role is worked out at each query, so it follows a handler set later or a canvas being
    // disabled.
    QAccessible::Role role() const override { return pressable() ? QAccessible::Button : QAccessible::Graphic; }
    QStringList actionNames() const override
    {
        return pressable() ? QStringList{pressAction()} : QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override
    {
        // There is no pointer position here, so the handler gets the fixed point (1, 1).
        if (name == pressAction() && pressable())
            canvas()->onMouseDown(QPoint(1, 1));
        else
            QAccessibleWidget::doAction(name);
    }

private:
    HelpCanvas* canvas() const { return static_cast<HelpCanvas*>(widget()); }
    bool pressable() const { return bool(canvas()->onMouseDown) && canvas()->isEnabled(); }
};

// Qt offers each factory the object's class names; nullptr leaves the object to other factories or
// Qt's own.
QAccessibleInterface* canvasAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("HelpCanvas") && object && object->isWidgetType())
        return new CanvasAccessible(static_cast<HelpCanvas*>(object));
    return nullptr;
}

}  // namespace

HelpCanvas::HelpCanvas(QWidget* parent) : QWidget(parent)
{
    // The static makes the first canvas install the factory, once for all canvases.
    static const bool installed = [] {
        QAccessible::installFactory(canvasAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setFocusPolicy(Qt::NoFocus);
    // Qt keeps filling the background before a paint, so areas that onPaint leaves out hold no
    // stale pixels.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void HelpCanvas::paintEvent(QPaintEvent*)
{
    if (!onPaint)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    onPaint(p);
}

void HelpCanvas::mousePressEvent(QMouseEvent* event)
{
    if (onMouseDown)
        onMouseDown(event->position().toPoint());
    QWidget::mousePressEvent(event);
}

void HelpCanvas::enterEvent(QEnterEvent* event)
{
    if (onEnter)
        onEnter();
    QWidget::enterEvent(event);
}

void HelpCanvas::leaveEvent(QEvent* event)
{
    if (onExit)
        onExit();
    QWidget::leaveEvent(event);
}

QPixmap whiteKeyed(const QImage& picture)
{
    if (picture.isNull())
        return {};
    // Gives 32 bits a pixel, which the QRgb cast below relies on; writing to img leaves the
    // caller's picture unchanged.
    QImage img = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        // Only pure white is cleared, whatever its alpha: 0xFFFFFFFF becomes 0, while 0xFFFEFFFF
        // stays.
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0xffffff) == 0xffffff)
                line[x] = 0;
    }
    return QPixmap::fromImage(img);
}

// The result has exactly the given size, with the icon unscaled at the top left and the rest
// transparent.
QImage masked(const QImage& icon, const QImage& mask, QSize size)
{
    QImage out(size, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    if (icon.isNull())
        return out;
    const QImage src = icon.convertToFormat(QImage::Format_ARGB32);
    const QImage m = mask.isNull() ? QImage() : mask.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < size.height() && y < src.height(); ++y)
        for (int x = 0; x < size.width() && x < src.width(); ++x) {
            int alpha = 255;
            // Dark mask pixels show the icon and light ones hide it: black gives alpha 255, grey
            // 100 gives 155, white gives 0. Pixels beyond the mask are hidden; with no mask the
            // icon is opaque, its own alpha being dropped.
            if (!m.isNull())
                alpha = (x < m.width() && y < m.height()) ? 255 - qGray(m.pixel(x, y)) : 0;
            const QRgb c = src.pixel(x, y);
            out.setPixel(x, y, qRgba(qRed(c), qGreen(c), qBlue(c), alpha));
        }
    return out;
}
