/*
 * Exercises a FolderHandle on real folders, links and pipes, to show that what is done through it
 * stays in the folder it holds. A Folders fixture puts that folder beside an outside one, and
 * contents() turns a tree into a map, so a write that escaped through a link shows up as a
 * difference. New files take one path: createTemporary, a write to the descriptor it returns, then
 * commit, after which the test closes the descriptor. The flush observer and the flush fault are
 * set by free functions rather than on a handle, so the tests that install them also clear them.
 */
#include "platform/FolderHandle.h"

#include "platform/FileMode.h"

#include "tests/support/TestHome.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

using namespace platform;

namespace {

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// A failed ASSERT leaves only this helper, not the test that called it. The file is closed, and so
// written out, when f is destroyed.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Takes over the descriptor: AutoCloseHandle makes QFile close it on return, so the caller must
// not use or close it again.
QByteArray readFd(int fd)
{
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return {};
    return f.readAll();
}

// Every item below `root` with its bytes ("<dir>" for a folder, "-> x" for a
// link): what a test compares before and after.
QMap<QString, QByteArray> contents(const QString& root)
{
    QMap<QString, QByteArray> out;
    // Hidden brings in names with a leading dot, so a leftover temporary file is seen, and System
    // brings in dangling links. Links are listed but not entered, as FollowSymlinks is not given.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QByteArray value = "<dir>";
        // Asked before isFile(), which looks through a link: a link to a file would otherwise be
        // recorded with its target's bytes.
        if (info.isSymLink()) {
            value = "-> " + encoded(info.symLinkTarget());
        } else if (info.isFile()) {
            QFile f(path);
            value = f.open(QIODevice::ReadOnly) ? f.readAll() : "<unreadable>";
        }
        // The key keeps its leading slash: with the held folder as root, its file "target" becomes
        // "/target".
        out[path.mid(root.size())] = value;
    }
    return out;
}

// A folder to hold, and beside it one the handle must never reach.
struct Folders {
    QString root = testsupport::freshFolder(QStringLiteral("folder-handle"));
    QString held = root + "/held";
    QString outside = root + "/outside";
    Folders()
    {
        QDir().mkpath(held);
        QDir().mkpath(outside + "/deeper");
        writeBytes(outside + "/secret", "outside bytes");
    }
};

}  // namespace

TEST(FolderHandle, WhatStandsUnderANameDecidesEachOperationAndNoLinkIsFollowed)
{
    Folders f;
    enum class Item { LinkToFolder, LinkToFile, DanglingLink, File, Folder, Pipe, Nothing };
    struct Case {
        const char* name;
        Item item;
        bool subfolderOpens;
        bool subfolderMade;
        ConfinedStatus read;
    };
    const Case cases[] = {
        {"link to a folder", Item::LinkToFolder, false, false, ConfinedStatus::Refused},
        {"link to a file", Item::LinkToFile, false, false, ConfinedStatus::Refused},
        {"dangling link", Item::DanglingLink, false, false, ConfinedStatus::Refused},
        {"file", Item::File, false, false, ConfinedStatus::Ok},
        {"folder", Item::Folder, true, true, ConfinedStatus::NotAFile},
        {"pipe", Item::Pipe, false, false, ConfinedStatus::NotAFile},
        {"nothing", Item::Nothing, false, true, ConfinedStatus::Missing},
    };
    const FolderHandle held = FolderHandle::open(f.held, false);
    ASSERT_TRUE(held.isOpen());
    const auto outsideBefore = contents(f.outside);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = f.held + "/x";
        const QByteArray x = encoded(path);
        // Clears what the case before left. A folder needs removeRecursively and any other item
        // unlink, so both run and neither result is checked.
        QDir(path).removeRecursively();
        ::unlink(x.constData());
        switch (c.item) {
        case Item::LinkToFolder:
            ASSERT_EQ(::symlink(encoded(f.outside).constData(), x.constData()), 0);
            break;
        case Item::LinkToFile:
            ASSERT_EQ(::symlink(encoded(f.outside + "/secret").constData(), x.constData()), 0);
            break;
        case Item::DanglingLink:
            // The target does not exist yet, so an operation that created something through the
            // link would add a name to the outside folder and break the comparison with
            // outsideBefore.
            ASSERT_EQ(::symlink(encoded(f.outside + "/made-through-the-link").constData(), x.constData()), 0);
            break;
        case Item::File:
            writeBytes(path, "inside bytes");
            break;
        case Item::Folder:
            ASSERT_TRUE(QDir().mkdir(path));
            break;
        case Item::Pipe:
            // Opened for reading, a pipe with no writer would wait for ever.
            ASSERT_EQ(::mkfifo(x.constData(), 0600), 0);
            break;
        case Item::Nothing:
            break;
        }
        int error = 0;
        // Has to come before makeSubfolder, which in the "nothing" case creates the folder that
        // this call must not find.
        EXPECT_EQ(held.openSubfolder("x", &error).isOpen(), c.subfolderOpens);
        const bool link = c.item == Item::LinkToFolder || c.item == Item::LinkToFile || c.item == Item::DanglingLink;
        // Compares in both directions: the three links must give ELOOP, and the other items must
        // not, even where opening fails, as for a file.
        EXPECT_EQ(error == ELOOP, link);
        EXPECT_EQ(held.makeSubfolder("x").isOpen(), c.subfolderMade);
        // With the new folder left in place, the read below would report NotAFile instead of
        // Missing.
        if (c.item == Item::Nothing)
            ::rmdir(x.constData());  // what makeSubfolder made
        qint64 size = -1;
        ConfinedStatus status = ConfinedStatus::Ok;
        const int fd = held.openForReading("x", &size, &status);
        EXPECT_EQ(status, c.read);
        EXPECT_EQ(fd >= 0, c.read == ConfinedStatus::Ok);
        if (fd >= 0) {
            // "inside bytes" is 12 bytes long.
            EXPECT_EQ(size, 12);
            EXPECT_EQ(readFd(fd), "inside bytes");
        }
        // The name itself goes, never what it leads to.
        if (c.item != Item::Folder && c.item != Item::Nothing) {
            EXPECT_TRUE(held.remove("x"));
        }
        EXPECT_EQ(contents(f.outside), outsideBefore);
    }
    // No name reaches out of the folder.
    for (const QByteArray& name : {QByteArray(".."), QByteArray("."), QByteArray("../outside"), QByteArray(""),
                                   QByteArray("a/b"), QByteArray("a\0b", 3)}) {
        // The last name is built with its length of 3, because the literal alone would end at the
        // zero byte and become the valid name "a".
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(held.openSubfolder(name).isOpen());
        EXPECT_FALSE(held.makeSubfolder(name).isOpen());
        // Starts as Ok, so Refused can only have been set by the call.
        ConfinedStatus status = ConfinedStatus::Ok;
        EXPECT_EQ(held.openForReading(name, nullptr, &status), -1);
        EXPECT_EQ(status, ConfinedStatus::Refused);
    }
    EXPECT_EQ(contents(f.outside), outsideBefore);
}

TEST(FolderHandle, TheFolderItselfIsOpenedThroughALinkOnlyWhenAsked)
{
    Folders f;
    const QString link = f.root + "/link";
    ASSERT_EQ(::symlink(encoded(f.held).constData(), encoded(link).constData()), 0);
    // A trailing slash normally makes the system follow a link even when asked not to, so these
    // spellings must be refused as well.
    for (const QString& path : {link, link + "/", link + "//"}) {
        SCOPED_TRACE(path.toStdString());
        int error = 0;
        EXPECT_FALSE(FolderHandle::open(path, false, &error).isOpen());
        EXPECT_EQ(error, ELOOP);
        EXPECT_TRUE(FolderHandle::open(path, true).isOpen());
    }
    // Allowing links does not relax the rest: a regular file and an empty path still open nothing.
    EXPECT_FALSE(FolderHandle::open(f.outside + "/secret", true).isOpen());
    EXPECT_FALSE(FolderHandle::open(QString(), true).isOpen());
}

TEST(FolderHandle, AHeldFolderSwappedForALinkIsStillTheOneWrittenTo)
{
    Folders f;
    // The handle for the root is a temporary that is gone after this statement, so the subfolder's
    // handle has to work without its parent.
    const FolderHandle held = FolderHandle::open(f.root, false).makeSubfolder("sub");
    ASSERT_TRUE(held.isOpen());
    // The folder goes elsewhere and a link to the outside takes its name.
    ASSERT_TRUE(QDir().rename(f.root + "/sub", f.root + "/moved"));
    ASSERT_EQ(::symlink(encoded(f.outside).constData(), encoded(f.root + "/sub").constData()), 0);
    const auto outsideBefore = contents(f.outside);

    QByteArray name;
    const int fd = held.createTemporary(".file.", ".part", &name);
    ASSERT_GE(fd, 0);
    // 17 is 6 for ".file.", 5 for ".part" and 6 characters between them that vary.
    EXPECT_TRUE(name.startsWith(".file.") && name.endsWith(".part") && name.size() == 17) << name.toStdString();
    ASSERT_EQ(::write(fd, "new", 3), 3);
    EXPECT_EQ(held.commit(fd, name, "file", false), Commit::Placed);
    ::close(fd);
    // Exactly one entry: the bytes arrived under the final name and the temporary name is gone.
    EXPECT_EQ(contents(f.root + "/moved"), (QMap<QString, QByteArray>{{"/file", "new"}}));
    struct stat st {};
    ASSERT_EQ(::stat(encoded(f.root + "/moved/file").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, newFileMode());
    EXPECT_EQ(contents(f.outside), outsideBefore);

    // Gone altogether, the folder takes no new file, and the link is not
    // taken for it.
    ASSERT_TRUE(QDir(f.root + "/moved").removeRecursively());
    // The handle is still open, but its folder has been removed from the disk, and the system
    // creates nothing in such a folder.
    EXPECT_EQ(held.createTemporary(".file.", ".part", &name), -1);
    EXPECT_EQ(contents(f.outside), outsideBefore);
}

TEST(FolderHandle, ACommitReplacesALinkItselfAndFlushesOnlyWhenAsked)
{
    Folders f;
    const FolderHandle held = FolderHandle::open(f.held, false);
    ASSERT_EQ(::symlink(encoded(f.outside + "/secret").constData(), encoded(f.held + "/target").constData()), 0);
    const auto outsideBefore = contents(f.outside);
    QList<QByteArray> flushes;
    setFlushObserver([&flushes](const QByteArray& what) { flushes << what; });
    for (const bool flush : {false, true}) {
        SCOPED_TRACE(flush ? "flushed" : "not flushed");
        flushes.clear();
        QByteArray name;
        const int fd = held.createTemporary(".target.", ".part", &name);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "whole", 5), 5);
        EXPECT_EQ(held.commit(fd, name, "target", flush), Commit::Placed);
        ::close(fd);
        // With flushing, the file is reported first under its temporary name, as it is flushed
        // before the rename, and then the folder as ".".
        EXPECT_EQ(flushes, flush ? (QList<QByteArray>{name, "."}) : QList<QByteArray>{});
        // The first pass replaces the link and the second an ordinary file. A link that survived
        // would read "-> " and its target here.
        EXPECT_EQ(contents(f.held), (QMap<QString, QByteArray>{{"/target", "whole"}}));
    }
    // A commit that can't be made takes its temporary file away and leaves
    // the target as it was.
    ASSERT_TRUE(QDir().mkdir(f.held + "/folder"));
    QByteArray name;
    const int fd = held.createTemporary(".folder.", ".part", &name);
    ASSERT_GE(fd, 0);
    flushes.clear();
    int error = 0;
    // A file cannot be renamed over a folder, hence EISDIR. The file's flush has already happened
    // by then, while the folder's is never reached.
    EXPECT_EQ(held.commit(fd, name, "folder", true, &error), Commit::Failed);
    ::close(fd);
    EXPECT_EQ(error, EISDIR);
    EXPECT_EQ(flushes, QList<QByteArray>{name});
    EXPECT_EQ(contents(f.held), (QMap<QString, QByteArray>{{"/target", "whole"}, {"/folder", "<dir>"}}));
    // The observer refers to the local list flushes, so it must be gone before the test returns.
    setFlushObserver({});
    EXPECT_EQ(contents(f.outside), outsideBefore);
}

// A flush the disk refuses: before the rename the old file stays; after it
// the new file is in place under its name and the commit says so, with the
// flush's error beside it.
TEST(FolderHandle, AFlushRefusedBeforeTheRenameKeepsTheOldFileAndAfterItTheNewOne)
{
    Folders f;
    const FolderHandle held = FolderHandle::open(f.held, false);
    struct Case {
        const char* refused;  // "." for the folder, else the file
        Commit result;
        QByteArray kept;
    };
    const Case cases[] = {
        {"file", Commit::Failed, "old"},
        {".", Commit::PlacedNotFlushed, "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        // Each case starts from "old", so the bytes found at the end tell whether the rename took
        // place.
        writeBytes(f.held + "/target", "old");
        QByteArray name;
        const int fd = held.createTemporary(".target.", ".part", &name);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "new", 3), 3);
        // The temporary name is known only now, so the table's "file" is turned into it here.
        const QByteArray refused = QByteArray(c.refused) == "." ? QByteArray(".") : name;
        QList<QByteArray> asked;
        // The value returned stands in for the flush's error: EIO for the chosen item, 0 for no
        // fault.
        setFlushFault([&](const QByteArray& what) {
            asked << what;
            return what == refused ? EIO : 0;
        });
        int error = 0;
        EXPECT_EQ(held.commit(fd, name, "target", true, &error), c.result);
        setFlushFault({});
        ::close(fd);
        EXPECT_EQ(error, EIO);
        // A refused file flush ends the commit at once, so the folder is asked about only in the
        // second case.
        EXPECT_EQ(asked, refused == "." ? (QList<QByteArray>{name, "."}) : QList<QByteArray>{name});
        EXPECT_EQ(contents(f.held), (QMap<QString, QByteArray>{{"/target", c.kept}}));
        // The disk is asked again once the fault is gone.
        EXPECT_TRUE(held.flush());
    }
}
