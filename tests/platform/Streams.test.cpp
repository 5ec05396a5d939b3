#include "platform/Streams.h"

#include "tests/support/TestHome.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

#include <sys/resource.h>
#include <csignal>

using namespace platform;

TEST(TextInputStream, SplitsOnEveryKindOfLineEnd)
{
    TextInputStream in(QByteArray("a\nb\r\nc\rd"));
    QStringList lines;
    while (!in.EOF_())
        lines << in.ReadLine();
    EXPECT_EQ(lines, (QStringList{"a", "b", "c", "d"}));
}

TEST(TextInputStream, EmptyLinesAreLines)
{
    TextInputStream in(QByteArray("\n\nx\n"));
    QStringList lines;
    while (!in.EOF_())
        lines << in.ReadLine();
    EXPECT_EQ(lines, (QStringList{"", "", "x"}));
}

TEST(BinaryStream, ReadsEveryByteThenReportsTheEnd)
{
    BinaryStream s(QByteArray("\x00\xff", 2));
    EXPECT_EQ(s.Read1().value(), 0);
    EXPECT_FALSE(s.EOF_());
    EXPECT_EQ(s.Read1().value(), 255);
    EXPECT_TRUE(s.EOF_());
    EXPECT_FALSE(s.Read1().has_value());
}

TEST(SaveAtomically, ReplacesWholeOrLeavesTheOldFile)
{
    const QString dir = testsupport::freshFolder("atomic");
    const QString path = dir + "/file";
    ASSERT_TRUE(saveAtomically(path, "old"));
    ASSERT_TRUE(saveAtomically(path, "new content"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "new content");
    f.close();

    // A write that fails half-way (the file-size limit stands in for a full disk).
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4;
    setrlimit(RLIMIT_FSIZE, &small);
    QString why;
    const bool saved = saveAtomically(path, "this will not fit", &why);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(why.isEmpty());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "new content");
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"file"});
}
