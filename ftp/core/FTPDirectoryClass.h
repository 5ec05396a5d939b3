#pragma once

// One server directory of a directory-tree operation: its full server path,
// its parent's path, the names of its files still to be handled and the full
// paths of its subdirectories, which a cursor hands out one at a time. A
// plain value: no I/O, no reference to the session.
//
// Files are handed out last added first, subdirectories from the last added
// down. Each entry is handed out once: a subdirectory added while the walk
// runs is handed out next, without repeating the ones already handed out,
// and removing entries never shifts the cursor onto a wrong or missing one.
// Names are matched exactly first (a server may hold both "read.me" and
// "READ.ME"), and without regard to letter case only when no entry matches
// exactly.

#include <QString>
#include <QStringList>

#include <vector>

class FTPDirectoryClass {
public:
    FTPDirectoryClass() = default;
    FTPDirectoryClass(const QString& name, const QString& parent) : Name(name), ParentDirectory(parent) {}

    void AddFile(const QString& name) { Files.append(name); }
    // Removes the entry GetNextFileName handed out for this name: the last
    // exact match, else the first match in any letter case.
    void DeleteFile(const QString& name);
    // The last entry, not removed; empty when there is none.
    QString GetNextFileName() const { return Files.isEmpty() ? QString() : Files.last(); }
    // The highest index of the files: entries minus one, -1 when empty.
    int GetFileCount() const { return int(Files.size()) - 1; }

    void AddSubDirectory(const QString& path);
    // The highest index of the subdirectories, -1 when empty.
    int GetSubDirectoryCount() const { return int(SubDirectories.size()) - 1; }
    // The entry at the cursor, then the cursor moves on; empty once every
    // entry has been handed out.
    QString GetNextSubDirectoryName();
    // Removes an entry (the one handed out most recently when it matches),
    // leaving the rest of the walk as it was.
    void DeleteSubDirectory(const QString& path);
    // The entry GetNextSubDirectoryName hands out next; empty when none.
    QString GetCurrentSubDirectoryName() const;
    // The index of the entry handed out next, -1 when none is left.
    int currentSubDirectory() const { return CurrentSubDirectory; }

    QString GetName() const { return Name; }
    QString GetParentDirectoryName() const { return ParentDirectory; }

    const QStringList& files() const { return Files; }
    const QStringList& subDirectories() const { return SubDirectories; }

private:
    void updateCursor();

    QStringList Files;
    QString Name;
    QStringList SubDirectories;
    int CurrentSubDirectory = -1;
    QString ParentDirectory;
    // Per subdirectory entry: already handed out.
    std::vector<bool> m_handedOut;
    int m_lastHandedOut = -1;
};
