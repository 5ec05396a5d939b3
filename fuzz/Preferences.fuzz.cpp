// The preferences store: whatever file it reads, and whatever keys and
// values it is given, saving and reading again gives back the same list.

#include "core/EasyPrefs.h"
#include "fuzz/support/FuzzSupport.h"

#include <QFile>

#include <cstdlib>

namespace {

struct Snapshot {
    QStringList names;
    QStringList items;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot() { return {EasyPrefs::prefNames, EasyPrefs::prefItems}; }

Snapshot reload(const QString& path)
{
    EasyPrefs::reset();
    EasyPrefs::InitPrefFileAt(path);
    return snapshot();
}

void saveOrDie()
{
    if (!EasyPrefs::WritePrefsFile())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::ensureApplication();
    const QString path = fuzzsupport::scratchFolder() + "/prefs";
    QFile::remove(path);
    fuzzsupport::Input in(data, size);
    const bool asFile = in.byte() & 1;

    if (asFile) {
        // Any file: what was read is what is saved and read again.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        f.write(in.rest());
        f.close();
        const Snapshot first = reload(path);
        saveOrDie();
        if (reload(path) != first)
            std::abort();
    } else {
        // Any keys and values (NUL-separated pairs): they come back as set.
        EasyPrefs::reset();
        EasyPrefs::InitPrefFileAt(path);
        while (!in.atEnd()) {
            const QString key = QString::fromUtf8(in.field());
            const QString value = QString::fromUtf8(in.field());
            EasyPrefs::SetPrefString(key, value);
        }
        const Snapshot set = snapshot();
        saveOrDie();
        if (reload(path) != set)
            std::abort();
    }
    EasyPrefs::reset();
    return 0;
}
