/*
 * Picks the index, value and middle text of the highest versioned name in one pass over the list.
 */
#include "ftp/core/NewestVersion.h"

#include "platform/Text.h"

NewestVersion newestVersion(const QStringList& names, const QString& prefix, const QString& extension)
{
    NewestVersion best;
    for (int i = 0; i < names.size(); ++i) {
        const QString t = platform::Trim(names[i]);
        if (!platform::ieq(t.left(prefix.size()), prefix) || !platform::ieq(t.right(4), extension))
            continue;
        // Negative when prefix and extension overlap: "a.hex" with prefix "a.h" gives -2, and
        // mid() would then return "ex".
        const qsizetype length = t.size() - prefix.size() - 4;
        const QString middle = length > 0 ? t.mid(prefix.size(), length) : QString();
        const double value = platform::Val(middle);
        if (value > best.value) {
            best.index = i;
            best.value = value;
            best.middle = middle;
        }
    }
    return best;
}
