#pragma once

// Keeping windows where the user can reach them.

#include <QRect>

namespace platform {

// The available area (without panels and docks) of the screen under the
// frame's top-left corner, else of the primary screen; empty without screens.
QRect availableAreaFor(const QRect& frame);

// The frame moved into that area, and shrunk to it when larger.
QRect keepOnScreen(const QRect& frame);

}  // namespace platform
