/*
 * Fits a window frame to the usable area of the screen that holds its top-left corner.
 */
#include "platform/Screens.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace platform {

QRect availableAreaFor(const QRect& frame)
{
    QScreen* screen = QGuiApplication::screenAt(frame.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QRect keepOnScreen(const QRect& frame)
{
    const QRect area = availableAreaFor(frame);
    if (area.isEmpty())
        return frame;
    QRect kept = frame;
    kept.setWidth(std::min(frame.width(), area.width()));
    kept.setHeight(std::min(frame.height(), area.height()));
    // right() is the last column inside, hence the + 1: with columns 0 to 1919 and a width of 800,
    // left ends at 1120. Shrinking first keeps clamp's bounds in order.
    kept.moveLeft(std::clamp(kept.left(), area.left(), area.right() + 1 - kept.width()));
    kept.moveTop(std::clamp(kept.top(), area.top(), area.bottom() + 1 - kept.height()));
    return kept;
}

}  // namespace platform
