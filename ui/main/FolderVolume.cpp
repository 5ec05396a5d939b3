/*
 * Finds the deepest existing folder of a path, then asks a mount table whether the first missing
 * name would be a volume or, if not, where that folder is mounted. setTable() replaces only the
 * table's two answers; existence is still checked on the real disk.
 */
#include "ui/main/FolderVolume.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace FolderVolume {

namespace {
// Borrowed, not owned: the table must outlive its use here, until setTable() is given another one
// or null.
const MountTable* g_table = nullptr;
}  // namespace

MountTable systemTable()
{
    MountTable t;
    t.mountPointOf = [](const QString& path) { return QStorageInfo(path).rootPath(); };
    t.holdsVolumes = [](const QString& folder) {
        const QString parent = QFileInfo(folder).path();
        return folder == "/mnt" || folder == "/media" || parent == "/media" || parent == "/run/media";
    };
    return t;
}

void setTable(const MountTable* table) { g_table = table; }

Verdict judge(const QString& path)
{
    const MountTable table = g_table ? *g_table : systemTable();
    QString existing = QDir::cleanPath(path);
    QString firstMissing;
    // With only "/media/USER" present, "/media/USER/STICK/fw" steps up twice: firstMissing is
    // "fw", then "STICK", the topmost missing name.
    while (!QFileInfo::exists(existing) && existing != "/") {
        const QFileInfo level(existing);
        firstMissing = level.fileName();
        existing = level.path();
    }
    Verdict v;
    if (!firstMissing.isEmpty() && table.holdsVolumes(existing))
        v.missing = firstMissing;
    else
        v.mountPoint = table.mountPointOf(existing);
    return v;
}

}  // namespace FolderVolume
