#pragma once

// The keyboard group of the X server this process is shown on (DISPLAY), as a
// group switch (Alt+Shift with grp:alt_shift_toggle) locks it. Kept apart
// from the tests: Xlib's headers define names (None, Status) that others use.

namespace testsupport {

// Locks group (0 the first layout of setxkbmap -layout); false when the server
// could not be reached. The server tells its clients afterwards.
bool lockKeyboardGroup(int group);

}  // namespace testsupport
