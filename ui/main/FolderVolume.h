#pragma once

// The volume a typed folder path would be made on. A path's volume is the
// mounted filesystem that holds the deepest folder of it that exists; a path
// whose first missing folder would sit directly in a place where removable
// volumes are mounted (/media/USER, /run/media/USER, /mnt) names a volume
// that is not mounted, and nothing may be made for it.

#include <QString>

#include <functional>

namespace FolderVolume {

// The mount table as the check reads it; tests put a table of their own in.
struct MountTable {
    // The mount point of the filesystem holding an existing path.
    std::function<QString(const QString& existingPath)> mountPointOf;
    // Whether the children of a folder are volumes (mount points).
    std::function<bool(const QString& folder)> holdsVolumes;
};

// The system's table (QStorageInfo); a test's table while one is set.
MountTable systemTable();
void setTable(const MountTable* table);

struct Verdict {
    QString mountPoint;  // where the folders will be made, when the volume is there
    QString missing;     // else the name of the volume that is not mounted
    bool mounted() const { return missing.isEmpty(); }
};

// path: absolute, "/" separated.
Verdict judge(const QString& path);

}  // namespace FolderVolume
