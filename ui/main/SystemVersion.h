#pragma once

// The running system for the start-up log: the kernel's version numbers and
// the distribution's name.

#include <QString>

namespace SystemVersion {

struct Info {
    int major = 0;
    int minor = 0;
    int patch = 0;
    QString name;  // e.g. "Debian GNU/Linux 12 (bookworm)"; may be empty
};

// Leading numbers of a kernel release ("6.1.0-18-amd64" -> 6, 1, 0); a
// missing or unreadable part counts as 0.
void parseKernelRelease(const QString& release, Info& info);

// PRETTY_NAME of an os-release text (quotes and escapes removed), "" when absent.
QString prettyNameFromOsRelease(const QString& osRelease);

// The running system: the kernel from QSysInfo, the name from
// /etc/os-release (or /usr/lib/os-release), else QSysInfo's product name.
Info current();

// "Linux Version 6.1.0 Debian GNU/Linux 12 (bookworm)"; an empty name leaves
// the line ending in the blank after the version.
QString statusLine(const Info& info);

}  // namespace SystemVersion
