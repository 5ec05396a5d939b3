#pragma once

// Local folder helpers of the directory-tree operations, on POSIX paths: a
// folder path ends with "/", a file in it is that path and its name.

#include "ftp/core/FTPDirectoryClass.h"
#include "ftp/core/FTPWire.h"
#include "ftp/core/NameClashes.h"
#include "platform/FolderHandle.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace ftp {

// The path up to and including its last "/"; "" when it has none.
QString GetDirFromPath(const QString& path);
// The folder one level up: the path up to and including the last "/" before
// its final character; "" when there is none.
QString UpOneLocalDirectory(const QString& path);
// The last "/"-separated field of a server path ("" when it ends with "/").
QString GetFileFromPath(const QString& serverPath);
// The record named `name`: the first exact match, else the first in any
// letter case; -1 when none.
int GetCurrentDirectoryIndex(const std::vector<FTPDirectoryClass>& dirList, const QString& name);

// One step of a tree upload. The kind is data of its own, never read from a
// name, so a local folder called "UP" or "*x" is just a folder.
struct UploadEntry {
    enum class Kind { Folder, File, Up };
    Kind kind = Kind::File;
    QString name;  // folder or file name (Folder, File)
    QString path;  // absolute local path (Folder, File)
    qint64 size = 0;
    // The path's bytes on the local disk, and whether the name reads as text
    // in the local encoding (else `name` holds U+FFFD for what did not).
    QByteArray localPath;
    bool readable = true;
};

// The plan of a tree upload of the folder at `path`: the folder's own entry,
// then each item (a folder's items between its entry and its Up), then the
// folder's Up. Empty files are sent as well. Symbolic links are not
// followed, and names that cannot go into a command (a line end, a control
// character) are not sent: each such item is left out with a line in
// `skipped`. Whether the server's encoding holds a name is decided once
// logged on (the upload's own check).
struct UploadPlan {
    std::vector<UploadEntry> entries;
    QStringList skipped;
    QString error;  // set when no plan could be made
};

struct PlanLimits {
    int maxDepth = 64;
    int maxEntries = 200000;
};

UploadPlan GetFiles(const QString& path, PlanLimits limits = {});

// A server-sent name that may become one local folder or file inside the
// target: a plain name that can also go back into a command.
bool isLocalName(const QString& name);

// Makes (or reuses) the folder `name` inside the folder `parent` holds and
// opens it, never through a link; not open when `name` is not a plain name
// or the item is anything but a real folder.
platform::FolderHandle makeChildFolder(const platform::FolderHandle& parent, const QString& name);

}  // namespace ftp
