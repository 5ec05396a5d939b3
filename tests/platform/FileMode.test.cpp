#include "platform/FileMode.h"

#include "platform/FolderHandle.h"
#include "platform/Streams.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

mode_t modeOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return mode_t(-1);
    return st.st_mode & 07777;
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

}  // namespace

// Each place the program makes a file gives it what the umask leaves of
// 0666, as the user's other programs do: nothing for others under 077, and
// group writing under 002 (a fixed 0644 or 0600 fails one of the two).
TEST(FileMode, EveryFileTheProgramMakesGetsWhatTheUmaskLeaves)
{
    if (testsupport::rerunUnderUmasks({077, 002}))
        return;
    const mode_t mask = mode_t(qEnvironmentVariable("QM27DT_TEST_UMASK").toUInt(nullptr, 8));
    ASSERT_EQ(startUmask(), mask);
    const mode_t file = 0666 & ~mask;
    const QString root = testsupport::freshFolder("file-mode");

    // A download: private while it is written, opened up as it is put in place.
    const FolderHandle held = FolderHandle::open(root, false);
    ASSERT_TRUE(held.isOpen());
    QByteArray name;
    const int fd = held.createTemporary(".got.", ".part", &name);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(modeOf(root + "/" + QFile::decodeName(name)), 0600u);
    ASSERT_EQ(::write(fd, "bytes", 5), 5);
    EXPECT_EQ(held.commit(fd, name, "got", true), Commit::Placed);
    ::close(fd);
    EXPECT_EQ(modeOf(root + "/got"), file);

    // A file saved whole: new, then over old ones whose modes it keeps.
    QString error;
    ASSERT_TRUE(saveAtomically(root + "/saved", "first", &error)) << error.toStdString();
    EXPECT_EQ(modeOf(root + "/saved"), file);
    for (const mode_t old : {0600u, 0640u}) {
        ::chmod(QFile::encodeName(root + "/saved").constData(), old);
        ASSERT_TRUE(saveAtomically(root + "/saved", "again", &error)) << error.toStdString();
        EXPECT_EQ(modeOf(root + "/saved"), old);
    }

    // A folder: never more open than the umask lets one be.
    ASSERT_TRUE(held.makeSubfolder("sub").isOpen());
    EXPECT_EQ(modeOf(root + "/sub") & mask, 0u);
}

// A file put in place of another takes the permission bits of the one it
// replaces, plus its owner's read and write, whatever the umask; where none was, or a link stood, it gets
// what the umask leaves, and the link's target lends nothing and loses
// nothing. Both ways of putting a file in place: a held folder's commit
// (downloads) and a rename by path (the copy job's checked firmware).
TEST(FileMode, AFileThatReplacesAnotherKeepsItsPermissionBits)
{
    if (testsupport::rerunUnderUmasks({022, 077}))
        return;
    const mode_t mask = mode_t(qEnvironmentVariable("QM27DT_TEST_UMASK").toUInt(nullptr, 8));
    const mode_t fresh = 0666 & ~mask;
    struct Case {
        const char* what;
        int old;  // the old file's mode; -1: no file, -2: a link to a 0600 file
        mode_t want;
    };
    const Case cases[] = {
        {"private", 0600, 0600},
        {"executable", 0755, 0755},
        {"open to all", 0666, 0666},
        {"read-only: the owner may write it again", 0444, 0644},
        {"unreadable: the owner may read it again", 0000, 0600},
        {"group and others only", 0077, 0677},
        {"set-ID bits dropped", 04755, 0755},
        {"no file before", -1, fresh},
        {"a link to a private file", -2, fresh},
    };
    const QString root = testsupport::freshFolder("replace-mode");
    const FolderHandle held = FolderHandle::open(root, false);
    ASSERT_TRUE(held.isOpen());
    ASSERT_TRUE(QFile(root + "/target").open(QIODevice::WriteOnly));
    ::chmod(QFile::encodeName(root + "/target").constData(), 0600);
    for (const bool byPath : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (byPath ? ", by path" : ", held folder"));
            const QString name = root + "/got";
            const QByteArray path = QFile::encodeName(name);
            ::unlink(path.constData());
            if (c.old >= 0) {
                QFile old(name);
                ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                old.write("old");
                old.close();
                ASSERT_EQ(::chmod(path.constData(), mode_t(c.old)), 0);
            } else if (c.old == -2) {
                ASSERT_EQ(::symlink("target", path.constData()), 0);
            }
            QByteArray temporary;
            const int fd = held.createTemporary(".got.", ".part", &temporary);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, "new", 3), 3);
            if (byPath) {
                ::close(fd);
                ASSERT_TRUE(replaceFile(root + "/" + QFile::decodeName(temporary), name));
            } else {
                EXPECT_EQ(held.commit(fd, temporary, "got", false), Commit::Placed);
                ::close(fd);
            }
            struct stat st {};
            ASSERT_EQ(::lstat(path.constData(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, c.want);
            EXPECT_EQ(bytesOf(name), "new");
            EXPECT_EQ(modeOf(root + "/target"), 0600u);
            EXPECT_EQ(bytesOf(root + "/target"), "");
        }
    }
}
