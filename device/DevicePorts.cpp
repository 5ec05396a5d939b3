/*
 * Keeps the serial link pointer and the two label callbacks that setMainWindowPorts takes in, and
 * hands them to the device code; an unset writer drops the text, and an unset reader gives an
 * empty string.
 */
#include "device/DevicePorts.h"

namespace device {

namespace {
platform::ByteLink* g_link = nullptr;
std::function<void(const QString&)> g_setInstalled;
std::function<QString()> g_available;
}  // namespace

void setMainWindowPorts(platform::ByteLink* link, std::function<void(const QString&)> setInstalledText,
                        std::function<QString()> availableText)
{
    g_link = link;
    g_setInstalled = std::move(setInstalledText);
    g_available = std::move(availableText);
}

platform::ByteLink* link() { return g_link; }

void setInstalledText(const QString& text)
{
    if (g_setInstalled)
        g_setInstalled(text);
}

QString availableText() { return g_available ? g_available() : QString(); }

}  // namespace device
