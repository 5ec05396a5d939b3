#pragma once

// What the device code touches of the main window, plugged in by the window
// itself so that this library never depends on it: the serial link
// (Window1.Serial1), the installed-version label (written) and the
// available-version label (read).

#include "platform/SerialLink.h"

#include <QString>

#include <functional>

namespace device {

// Any argument may be empty/null: without a link every write fails and every
// read is empty (sensing then ends with its no-answer results).
void setMainWindowPorts(platform::ByteLink* link, std::function<void(const QString&)> setInstalledText,
                        std::function<QString()> availableText);

platform::ByteLink* link();
void setInstalledText(const QString& text);
QString availableText();

}  // namespace device
