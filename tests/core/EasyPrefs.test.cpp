/*
 * Checks a preference store that keeps each entry as a name line followed by a value line. The
 * tests write raw bytes or set values, then compare the file, the in-memory lists or the values
 * read back. The store is shared by the whole process, so the fixture resets it before and after
 * each test. Where a test must prove what was saved, it reloads first, because a value still in
 * memory would read correctly whatever the file held.
 */
#include "core/EasyPrefs.h"

#include "tests/support/TestHome.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>

namespace {

class EasyPrefsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EasyPrefs::reset();
        m_dir = testsupport::freshFolder("prefs");
        // Only the path is set here. Each test calls InitPrefFileAt itself, so it can first put a
        // file, a link or nothing at that path.
        m_path = m_dir + "/QM27DTUtilPrefs";
    }
    void TearDown() override { EasyPrefs::reset(); }

    void writeFile(const QByteArray& content)
    {
        // WriteOnly truncates, so a loop can reuse the path for shorter content. The file is
        // closed when f goes out of scope, so the bytes are there for the next load. A failed
        // ASSERT leaves only this helper, and the test goes on.
        QFile f(m_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // A file that cannot be opened reads as empty too, so a test expecting an empty file has to
    // check separately that it exists.
    QByteArray readFile()
    {
        QFile f(m_path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void reload()
    {
        EasyPrefs::reset();
        EasyPrefs::InitPrefFileAt(m_path);
    }

    QString m_dir, m_path;
};

}  // namespace

TEST_F(EasyPrefsTest, MissingFileIsCreatedEmptyAndDefaultsApply)
{
    EasyPrefs::InitPrefFileAt(m_path);
    EXPECT_TRUE(QFileInfo::exists(m_path));
    EXPECT_EQ(readFile(), "");
    EXPECT_EQ(EasyPrefs::GetPrefString("PortName", "none"), "none");
    EXPECT_EQ(EasyPrefs::GetPrefNumber("Port", -1), -1);
    EXPECT_TRUE(EasyPrefs::GetPrefBoolean("Verbose", true));
}

TEST_F(EasyPrefsTest, RoundTripKeepsEntriesInOrder)
{
    EasyPrefs::InitPrefFileAt(m_path);
    EasyPrefs::SetPrefBoolean("Verbose", false);
    EasyPrefs::SetPrefNumber("Tab", 1);
    EasyPrefs::SetPrefNumber("Port", -1);
    EasyPrefs::SetPrefString("PortName", "/dev/ttyUSB0");
    ASSERT_TRUE(EasyPrefs::WritePrefsFile());
    EXPECT_EQ(readFile(), "Verbose\nfalse\nTab\n1\nPort\n-1\nPortName\n/dev/ttyUSB0\n");
    reload();
    // Index 0 holds an empty name that comes from no line of the file; the first pair loaded sits
    // at index 1.
    EXPECT_EQ(EasyPrefs::prefNames, (QStringList{"", "Verbose", "Tab", "Port", "PortName"}));
    EXPECT_EQ(EasyPrefs::GetPrefNumber("Port", 5), -1);
    EXPECT_EQ(EasyPrefs::GetPrefString("portname", ""), "/dev/ttyUSB0");
}

TEST_F(EasyPrefsTest, KeysIgnoreCaseKeepFirstSpellingAndFirstDuplicateWins)
{
    // Both spellings load as separate entries and a lookup stops at the first. Setting "tab" to 7
    // therefore changes the value under "Tab", keeps that spelling, and leaves "TAB" at 2.
    writeFile("Tab\n1\nTAB\n2\n");
    EasyPrefs::InitPrefFileAt(m_path);
    EXPECT_EQ(EasyPrefs::GetPrefNumber("tab", 0), 1);
    EasyPrefs::SetPrefNumber("tab", 7);
    ASSERT_TRUE(EasyPrefs::WritePrefsFile());
    EXPECT_EQ(readFile(), "Tab\n7\nTAB\n2\n");
}

TEST_F(EasyPrefsTest, OnlyTrueInAnyCaseReadsAsTrue)
{
    // Each default is the opposite of the expected answer, so a name that was not found would fail
    // the test. D has an empty value line: the name exists, so it reads as false and not as the
    // default.
    writeFile("A\nTRUE\nB\n1\nC\nyes\nD\n\n");
    EasyPrefs::InitPrefFileAt(m_path);
    EXPECT_TRUE(EasyPrefs::GetPrefBoolean("A", false));
    EXPECT_FALSE(EasyPrefs::GetPrefBoolean("B", true));
    EXPECT_FALSE(EasyPrefs::GetPrefBoolean("C", true));
    EXPECT_FALSE(EasyPrefs::GetPrefBoolean("D", true));
}

TEST_F(EasyPrefsTest, OddLineCountGivesAnEmptyValueThatTheNextWriteCompletes)
{
    // Three lines leave PortName without a value line. It loads as present but empty, so the
    // default "x" is not used, and saving adds the blank line that makes the pair whole.
    writeFile("Tab\n1\nPortName");
    EasyPrefs::InitPrefFileAt(m_path);
    EXPECT_EQ(EasyPrefs::GetPrefString("PortName", "x"), "");
    ASSERT_TRUE(EasyPrefs::WritePrefsFile());
    EXPECT_EQ(readFile(), "Tab\n1\nPortName\n\n");
}

TEST_F(EasyPrefsTest, OddInputLoadsWhatItCan)
{
    struct Case {
        const char* name;
        QByteArray content;
    };
    // The length 12 is given because the binary text starts with a zero byte, which would
    // otherwise end it at once. The odd lines before Tab come in twos, so Tab still falls on a
    // name line.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"binary", QByteArray("\x00\xff\n\xfe\x01\nTab\n2\n", 12)},
        {"very long line", QByteArray(200000, 'x') + "\nv\nTab\n2\n"},
        {"CRLF", QByteArray("Tab\r\n2\r\n")},
    };
    for (const Case& c : cases) {
        writeFile(c.content);
        reload();
        if (!c.content.isEmpty()) {
            EXPECT_EQ(EasyPrefs::GetPrefNumber("Tab", 0), 2) << c.name;
        }
        // A name and its value are matched by index, so the two lists must stay equally long
        // whatever the input.
        EXPECT_EQ(EasyPrefs::prefNames.size(), EasyPrefs::prefItems.size()) << c.name;
    }
}

TEST_F(EasyPrefsTest, ALineEndInsideAValueCannotShiftLaterPairs)
{
    EasyPrefs::InitPrefFileAt(m_path);
    EasyPrefs::SetPrefString("Macro1", "first\nsecond\r\nthird\r");
    EasyPrefs::SetPrefString("Tab", "2");
    ASSERT_TRUE(EasyPrefs::WritePrefsFile());
    // Two entries make four lines. The two line feeds inside Macro1, written as they are, would
    // make six and push Tab off its name line.
    EXPECT_EQ(readFile().count('\n'), 4);
    reload();
    EXPECT_EQ(EasyPrefs::GetPrefString("Macro1", ""), "first\nsecond\r\nthird\r");
    EXPECT_EQ(EasyPrefs::GetPrefNumber("Tab", 0), 2);
}

TEST_F(EasyPrefsTest, EveryKeyAndValueComesBackAsSaved)
{
    // A line feed is stored as U+2028 and a carriage return as U+2029, so values that contain
    // these characters themselves must not come back as line ends.
    const QChar ls(0x2028), ps(0x2029), bom(0xFEFF), esc(0xFDD0);
    const QStringList values = {
        QString(ls),
        QString(ps) + "x" + ls,
        QString(bom) + "starts with a byte-order mark",
        "ends with one" + QString(bom),
        QString(esc),
        QString(esc) + ls + esc + "\n",
        QString(ls) + "\n" + ps + "\r",
        "",
    };
    EasyPrefs::InitPrefFileAt(m_path);
    for (int i = 0; i < values.size(); ++i) {
        // Names are held to the same rule as values. The first name begins with U+FEFF at the very
        // head of the file, where a byte-order mark is otherwise dropped.
        EasyPrefs::SetPrefString(QString(bom) + "Key" + QString::number(i), values[i]);
        EasyPrefs::SetPrefString("Value" + QString::number(i) + ls, values[i]);
    }
    const QStringList names = EasyPrefs::prefNames, items = EasyPrefs::prefItems;
    ASSERT_TRUE(EasyPrefs::WritePrefsFile());
    // Each value is saved under two names and each entry takes two lines: 8 values give 32 line
    // feeds.
    EXPECT_EQ(readFile().count('\n'), 4 * values.size());
    reload();
    EXPECT_EQ(EasyPrefs::prefNames, names);
    EXPECT_EQ(EasyPrefs::prefItems, items);
}

TEST_F(EasyPrefsTest, FilesFromEarlierVersionsReadAsBefore)
{
    // Line ends were always stored as the line and paragraph separators, and
    // an editor may have put a byte-order mark before the first key.
    writeFile("\xEF\xBB\xBFMacro1\nfirst\xE2\x80\xA8second\xE2\x80\xA9\nTab\n2\n");
    reload();
    EXPECT_EQ(EasyPrefs::prefNames, (QStringList{"", "Macro1", "Tab"}));
    EXPECT_EQ(EasyPrefs::GetPrefString("Macro1", ""), "first\nsecond\r");
}

TEST_F(EasyPrefsTest, ALinkAtThePathIsNeverFollowedToMakeAFile)
{
    const QString target = testsupport::freshFolder("elsewhere") + "/made-by-prefs";
    // The link's target does not exist, so simply opening the path for writing would create a file
    // in the other folder.
    ASSERT_TRUE(QFile::link(target, m_path));
    EasyPrefs::InitPrefFileAt(m_path);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(EasyPrefs::lastError().isEmpty());
    // The settings still work for this run, and saving replaces the link with
    // the file itself.
    EasyPrefs::SetPrefNumber("Tab", 2);
    ASSERT_TRUE(EasyPrefs::WritePrefsFile());
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(QFileInfo(m_path).isSymLink());
    reload();
    EXPECT_EQ(EasyPrefs::GetPrefNumber("Tab", 0), 2);
}

TEST_F(EasyPrefsTest, NumbersReadAsTheirLeadingValue)
{
    // Reading stops at the first character that does not fit: 12abc gives 12. 99999999999 is held
    // at the largest int, -3.9 loses its fraction towards zero, and x gives 0 instead of the
    // default 5 because the name exists.
    writeFile("A\n12abc\nB\n99999999999\nC\n-3.9\nD\nx\n");
    EasyPrefs::InitPrefFileAt(m_path);
    EXPECT_EQ(EasyPrefs::GetPrefNumber("A", 0), 12);
    EXPECT_EQ(EasyPrefs::GetPrefNumber("B", 0), 2147483647);
    EXPECT_EQ(EasyPrefs::GetPrefNumber("C", 0), -3);
    EXPECT_EQ(EasyPrefs::GetPrefNumber("D", 5), 0);
}

TEST_F(EasyPrefsTest, UnwritableFolderKeepsSettingsInMemoryAndSaysWhy)
{
    // A preferences "folder" that is a plain file cannot hold the file, even for root.
    QFile blocker(m_dir + "/notafolder");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EasyPrefs::InitPrefFileAt(m_dir + "/notafolder/QM27DTUtilPrefs");
    EXPECT_FALSE(EasyPrefs::lastError().isEmpty());
    EasyPrefs::SetPrefNumber("Tab", 2);
    EXPECT_FALSE(EasyPrefs::WritePrefsFile());
    EXPECT_FALSE(EasyPrefs::lastError().isEmpty());
    EXPECT_EQ(EasyPrefs::GetPrefNumber("Tab", 0), 2);
}
