/*
 * Locks a keyboard group over one Xlib connection, opened at the first call and kept for later
 * ones.
 */
#include "tests/support/XGroup.h"

#include <X11/XKBlib.h>

namespace testsupport {

bool lockKeyboardGroup(int group)
{
    static Display* display = XOpenDisplay(nullptr);
    if (!display || !XkbLockGroup(display, XkbUseCoreKbd, unsigned(group)))
        return false;
    XSync(display, False);
    return true;
}

}  // namespace testsupport
