#pragma once

// A folder held open, and the files and folders in it reached from that
// descriptor by one plain name, never through a link. A walk that holds the
// folder it looked at can't be led elsewhere by a link put in place of a
// name after it looked: a link where a file or folder was is refused, a new
// file is made only where no name was, and a rename replaces a link itself
// rather than what it leads to.

#include "platform/ConfinedReader.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace platform {

// What a commit did: nothing (the old file stays), or the new file is in
// place, with its folder's entry known to be on the disk when a flush was
// asked for, or not.
enum class Commit { Failed, Placed, PlacedNotFlushed };

class FolderHandle {
public:
    FolderHandle() = default;
    ~FolderHandle();
    FolderHandle(FolderHandle&& other) noexcept;
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    // The folder at path. The links on the way to it are followed (the user
    // named the path); followLast: its last name may be a link too.
    static FolderHandle open(const QString& path, bool followLast, int* error = nullptr);

    bool isOpen() const { return m_fd >= 0; }
    // A second handle of the same folder, for a holder that may outlive this one.
    FolderHandle duplicate() const;

    // The folder `name` in this one; a link there is refused (ELOOP), a file
    // is not a folder (ENOTDIR).
    FolderHandle openSubfolder(const QByteArray& name, int* error = nullptr) const;
    // The same, made first when there is none.
    FolderHandle makeSubfolder(const QByteArray& name, int* error = nullptr) const;

    // A regular file in this folder opened for reading: its descriptor (the
    // caller closes it) and its size, both taken from the open file, or -1.
    // A link is Refused, a folder, pipe or device NotAFile.
    int openForReading(const QByteArray& name, qint64* size, ConfinedStatus* status) const;

    // A new file for writing, named prefix + six random characters + suffix,
    // readable by its owner alone: its descriptor and name, or -1.
    int createTemporary(const QByteArray& prefix, const QByteArray& suffix, QByteArray* name,
                        int* error = nullptr) const;
    // Puts the file `from` (fd: its open descriptor) in place of `to` in one
    // step, with the permission bits of the regular file it replaces, or
    // where there is none (a link is replaced, never followed) those the
    // user's programs give a new file (see modeForReplacing). flush: the file's bytes reach the disk before the rename
    // and the folder's new entry after it, so a power cut leaves the old
    // file or the whole new one under the name. Failed: `from` is removed
    // and `to` stays as it was. PlacedNotFlushed: the file is in place under
    // `to`, but the folder's flush after the rename failed (its errno in
    // error), so the disk may not hold the new entry yet.
    Commit commit(int fd, const QByteArray& from, const QByteArray& to, bool flush, int* error = nullptr) const;
    // Removes the file `name` (a link itself, never what it leads to).
    bool remove(const QByteArray& name) const;
    // The folder's entries to disk.
    bool flush() const;

private:
    explicit FolderHandle(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

// What an errno of this handle's opens means for the item: gone (ENOENT), a
// link (ELOOP), not a file or folder of the kind asked for (ENOTDIR), else
// unreadable.
ConfinedStatus statusOfOpenError(int error);

// Whether name is one name in a folder: not empty, no "/" or NUL, not "."
// or "..".
bool isOneName(const QByteArray& name);

// Called with every flush to disk a FolderHandle makes (the file's name, or
// "." for the folder), so tests can see that it happens; empty by default.
void setFlushObserver(std::function<void(const QByteArray& what)> observer);
// For tests: asked before every flush a FolderHandle would make (the same
// names); an errno it returns is that flush's failure, and the disk is not
// asked; 0 lets the flush go to the disk. A real disk fails a folder's flush
// after a rename that succeeded only when its device fails, which a test
// can't arrange without privileges. Empty by default.
void setFlushFault(std::function<int(const QByteArray& what)> fault);

}  // namespace platform
