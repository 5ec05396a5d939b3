/*
 * Checks how text is split into lines, how bytes are read to the end, and how a file is replaced
 * as a whole or not at all. The reader tests loop on EOF_() and so fix when the end is reported:
 * right after the last item, not one read later. The file tests work in fresh folders and list
 * them afterwards to see what a success or a failure leaves behind.
 */
#include "platform/Streams.h"

#include "tests/support/TestHome.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/resource.h>
#include <csignal>

using namespace platform;

TEST(TextInputStream, SplitsOnEveryKindOfLineEnd)
{
    // The \r\n pair is one line end; counted as two it would add an empty line between b and c.
    TextInputStream in(QByteArray("a\nb\r\nc\rd"));
    QStringList lines;
    while (!in.EOF_())
        lines << in.ReadLine();
    EXPECT_EQ(lines, (QStringList{"a", "b", "c", "d"}));
}

TEST(TextInputStream, EmptyLinesAreLines)
{
    // The last \n ends the line x and does not begin a fourth, empty one.
    TextInputStream in(QByteArray("\n\nx\n"));
    QStringList lines;
    while (!in.EOF_())
        lines << in.ReadLine();
    EXPECT_EQ(lines, (QStringList{"", "", "x"}));
}

TEST(BinaryStream, ReadsEveryByteThenReportsTheEnd)
{
    // The length is given because a plain C string would end at the zero byte.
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
    // By default this signal ends the process; ignored, it lets the write fail with an error
    // instead.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Four bytes of the 17 fit. Only the soft limit is lowered, so it can be raised again without
    // privileges.
    small.rlim_cur = 4;
    setrlimit(RLIMIT_FSIZE, &small);
    QString why;
    const bool saved = saveAtomically(path, "this will not fit", &why);
    // Put back before the checks, whose own output may go to a file too.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(why.isEmpty());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "new content");
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"file"});
}

TEST(ReplaceFile, PutsTheNewFileInPlaceOrDropsItAndKeepsTheOld)
{
    const QString dir = testsupport::freshFolder("replace");
    // ASSERT_TRUE leaves only the lambda, not the test, and needs it to return void.
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    auto read = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    write(dir + "/notes.rtf", "old");
    write(dir + "/.notes.rtf.part", "new");
    int error = -1;
    EXPECT_TRUE(replaceFile(dir + "/.notes.rtf.part", dir + "/notes.rtf", &error));
    EXPECT_EQ(read(dir + "/notes.rtf"), "new");
    // Hidden is needed to see the part file, whose name begins with a dot.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"notes.rtf"});

    // The place is taken by a folder that is not empty: nothing can go there.
    QDir(dir).mkpath("taken/inside");
    write(dir + "/.taken.part", "new");
    EXPECT_FALSE(replaceFile(dir + "/.taken.part", dir + "/taken", &error));
    EXPECT_NE(error, 0);
    EXPECT_TRUE(QFileInfo(dir + "/taken/inside").isDir());
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"notes.rtf"}) << "the new file is gone";
}
