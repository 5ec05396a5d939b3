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

    // A file saved whole, new and over an old one that others could read.
    QString error;
    ASSERT_TRUE(saveAtomically(root + "/saved", "first", &error)) << error.toStdString();
    EXPECT_EQ(modeOf(root + "/saved"), file);
    ::chmod(QFile::encodeName(root + "/saved").constData(), 0666);
    ASSERT_TRUE(saveAtomically(root + "/saved", "second", &error)) << error.toStdString();
    EXPECT_EQ(modeOf(root + "/saved"), file);

    // A folder: never more open than the umask lets one be.
    ASSERT_TRUE(held.makeSubfolder("sub").isOpen());
    EXPECT_EQ(modeOf(root + "/sub") & mask, 0u);
}
