#pragma once

// The permissions of the files the program makes: those the user's other
// programs give a new file, 0666 less the umask, also where a file is made
// private first (a temporary one) and opened up when it is put in place.

#include <sys/types.h>

namespace platform {

// The umask the program was started with, read once before main runs.
// umask(2) is read only by setting it, which would briefly change it for
// every thread; so it is read from /proc/self/status, and by umask(2) only
// where /proc is missing, at a time when no other thread runs yet. The
// program never changes its umask.
mode_t startUmask();

// 0666 less that umask.
mode_t newFileMode();

// The permission bits a file put in place of `name` in the folder `folder`
// (a descriptor, or AT_FDCWD with a path) gets: those of the regular file
// it replaces, as when a program writes into the existing file, plus the
// owner's read and write; else (no file there, a link, anything not a
// regular file) newFileMode(). A link is looked at, never followed: what it
// leads to lends nothing. Only the read, write and execute bits carry over,
// never set-ID or sticky ones.
mode_t modeForReplacing(int folder, const char* name);

}  // namespace platform
