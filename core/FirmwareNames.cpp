/*
 * Filters names by prefix and extension, reads the number between them and keeps the greatest.
 */
#include "core/FirmwareNames.h"

#include "core/Globals.h"
#include "platform/Text.h"

namespace FirmwareNames {

bool isCandidate(const QString& name, const QString& prefix, const QString& extension)
{
    // The last four characters are compared below, so only a four-character extension can match.
    if (name.size() < prefix.size() || name.size() < 4)
        return false;
    return platform::ieq(name.left(prefix.size()), prefix) && platform::ieq(name.right(4), extension);
}

QString middlePart(const QString& name, const QString& prefix, const QString& extension)
{
    if (!isCandidate(name, prefix, extension))
        return {};
    // "xmcu0123.hex" has 12 characters, so 12 - 4 - 4 leaves "0123"; prefix and extension may
    // overlap, making this negative.
    const qsizetype len = name.size() - prefix.size() - 4;
    return len > 0 ? name.mid(prefix.size(), len) : QString();
}

int newestIndex(const QStringList& names, const QString& prefix, const QString& extension)
{
    double best = 0;
    int index = -1;
    for (int i = 0; i < names.size(); ++i) {
        if (!isCandidate(names[i], prefix, extension))
            continue;
        const double value = platform::Val(middlePart(names[i], prefix, extension));
        // Skipped before the comparison, so an oversized number cannot displace a usable one.
        if (value > kLargestVersion) {
            Globals::SetStatusText("\"" + names[i] + "\" passed over: its version number is too large.", false);
            continue;
        }
        if (best < value) {
            best = value;
            index = i;
        }
    }
    return index;
}

}  // namespace FirmwareNames
