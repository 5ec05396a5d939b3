// The listing-line parser on listings captured from real servers (vsftpd,
// pure-ftpd, proftpd, pyftpdlib over one test tree), a synthetic IIS listing
// (no server we can run sends that form), and hostile lines.

#include "ftp/core/FTPListParser.h"
#include "ftp/core/FTPSessionClass.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace {

enum class Kind { None, Dir, File, Link };

Kind kindOf(const FTPParsedDirListLineClass& r)
{
    if (r.IsLink)
        return Kind::Link;
    if (r.IsDir)
        return Kind::Dir;
    if (r.IsFile)
        return Kind::File;
    return Kind::None;
}

struct Entry {
    const char* name;
    Kind kind;
    qint64 size;
    const char* date;
    const char* time;
    const char* linkTarget = "";
};

// What every capture of the test tree must give, in listing order.
const std::vector<Entry> kTree = {
    {" leading.txt", Kind::File, 1, "Dec 16", "23:55"},
    {".", Kind::Dir, 4096, "Dec 16", "23:55"},
    {"..", Kind::Dir, 4096, "Dec 16", "23:55"},
    {".hidden", Kind::File, 1, "Dec 16", "23:55"},
    {"Jan report.txt", Kind::File, 1, "Dec 16", "23:55"},
    {"a.txt", Kind::File, 10, "Dec 16", "23:55"},
    {"big.bin", Kind::File, 300000, "Dec 16", "23:55"},
    {"dirlink", Kind::Link, 3, "Dec 16", "23:55", "sub"},
    {"empty.dat", Kind::File, 0, "Dec 16", "23:55"},
    {"emptydir", Kind::Dir, 4096, "Dec 16", "23:55"},
    {"huge.bin", Kind::File, 50000000, "Dec 16", "23:55"},
    {"janfile.txt", Kind::File, 1, "Dec 16", "23:55"},
    {"link-a", Kind::Link, 5, "Dec 16", "23:55", "a.txt"},
    {"old.txt", Kind::File, 3, "Mar 11", "2019"},
    {"sub", Kind::Dir, 4096, "Dec 16", "23:55"},
    {"trail ", Kind::File, 1, "Dec 16", "23:55"},
    {"two  spaces.txt", Kind::File, 1, "Dec 16", "23:55"},
};

const char* const kVsftpd =
    "-rw-r--r--    1 1001     1001            1 Dec 16 23:55  leading.txt\r\n"
    "drwxr-xr-x    4 1001     1001         4096 Dec 16 23:55 .\r\n"
    "drwxr-xr-x    4 1001     1001         4096 Dec 16 23:55 ..\r\n"
    "-rw-r--r--    1 1001     1001            1 Dec 16 23:55 .hidden\r\n"
    "-rw-r--r--    1 1001     1001            1 Dec 16 23:55 Jan report.txt\r\n"
    "-rw-r--r--    1 1001     1001           10 Dec 16 23:55 a.txt\r\n"
    "-rw-r--r--    1 1001     1001       300000 Dec 16 23:55 big.bin\r\n"
    "lrwxrwxrwx    1 1001     1001            3 Dec 16 23:55 dirlink -> sub\r\n"
    "-rw-r--r--    1 1001     1001            0 Dec 16 23:55 empty.dat\r\n"
    "drwxr-xr-x    2 1001     1001         4096 Dec 16 23:55 emptydir\r\n"
    "-rw-r--r--    1 1001     1001     50000000 Dec 16 23:55 huge.bin\r\n"
    "-rw-r--r--    1 1002     1001            1 Dec 16 23:55 janfile.txt\r\n"
    "lrwxrwxrwx    1 1001     1001            5 Dec 16 23:55 link-a -> a.txt\r\n"
    "-rw-r--r--    1 1001     1001            3 Mar 11  2019 old.txt\r\n"
    "drwxr-xr-x    3 1001     1001         4096 Dec 16 23:55 sub\r\n"
    "-rw-r--r--    1 1001     1001            1 Dec 16 23:55 trail \r\n"
    "-rw-r--r--    1 1001     1001            1 Dec 16 23:55 two  spaces.txt\r\n";

const char* const kPureFtpd =
    "-rw-r--r--    1 ftptest    ftptest             1 Dec 16 23:55  leading.txt\r\n"
    "drwxr-xr-x    4 ftptest    ftptest          4096 Dec 16 23:55 .\r\n"
    "drwxr-xr-x    4 ftptest    ftptest          4096 Dec 16 23:55 ..\r\n"
    "-rw-r--r--    1 ftptest    ftptest             1 Dec 16 23:55 .hidden\r\n"
    "-rw-r--r--    1 ftptest    ftptest             1 Dec 16 23:55 Jan report.txt\r\n"
    "-rw-r--r--    1 ftptest    ftptest            10 Dec 16 23:55 a.txt\r\n"
    "-rw-r--r--    1 ftptest    ftptest        300000 Dec 16 23:55 big.bin\r\n"
    "lrwxrwxrwx    1 ftptest    ftptest             3 Dec 16 23:55 dirlink -> sub\r\n"
    "-rw-r--r--    1 ftptest    ftptest             0 Dec 16 23:55 empty.dat\r\n"
    "drwxr-xr-x    2 ftptest    ftptest          4096 Dec 16 23:55 emptydir\r\n"
    "-rw-r--r--    1 ftptest    ftptest      50000000 Dec 16 23:55 huge.bin\r\n"
    "-rw-r--r--    1 1002       ftptest             1 Dec 16 23:55 janfile.txt\r\n"
    "lrwxrwxrwx    1 ftptest    ftptest             5 Dec 16 23:55 link-a -> a.txt\r\n"
    "-rw-r--r--    1 ftptest    ftptest             3 Mar 11  2019 old.txt\r\n"
    "drwxr-xr-x    3 ftptest    ftptest          4096 Dec 16 23:55 sub\r\n"
    "-rw-r--r--    1 ftptest    ftptest             1 Dec 16 23:55 trail \r\n"
    "-rw-r--r--    1 ftptest    ftptest             1 Dec 16 23:55 two  spaces.txt\r\n";

// proftpd shows the owner "jan" by name: a month word in the owner column.
const char* const kProftpd =
    "-rw-r--r--   1 ftptest  ftptest         1 Dec 16 23:55  leading.txt\r\n"
    "drwxr-xr-x   4 ftptest  ftptest      4096 Dec 16 23:55 .\r\n"
    "drwxr-xr-x   4 ftptest  ftptest      4096 Dec 16 23:55 ..\r\n"
    "-rw-r--r--   1 ftptest  ftptest         1 Dec 16 23:55 .hidden\r\n"
    "-rw-r--r--   1 ftptest  ftptest         1 Dec 16 23:55 Jan report.txt\r\n"
    "-rw-r--r--   1 ftptest  ftptest        10 Dec 16 23:55 a.txt\r\n"
    "-rw-r--r--   1 ftptest  ftptest    300000 Dec 16 23:55 big.bin\r\n"
    "lrwxrwxrwx   1 ftptest  ftptest         3 Dec 16 23:55 dirlink -> sub\r\n"
    "-rw-r--r--   1 ftptest  ftptest         0 Dec 16 23:55 empty.dat\r\n"
    "drwxr-xr-x   2 ftptest  ftptest      4096 Dec 16 23:55 emptydir\r\n"
    "-rw-r--r--   1 ftptest  ftptest  50000000 Dec 16 23:55 huge.bin\r\n"
    "-rw-r--r--   1 jan      ftptest         1 Dec 16 23:55 janfile.txt\r\n"
    "lrwxrwxrwx   1 ftptest  ftptest         5 Dec 16 23:55 link-a -> a.txt\r\n"
    "-rw-r--r--   1 ftptest  ftptest         3 Mar 11  2019 old.txt\r\n"
    "drwxr-xr-x   3 ftptest  ftptest      4096 Dec 16 23:55 sub\r\n"
    "-rw-r--r--   1 ftptest  ftptest         1 Dec 16 23:55 trail \r\n"
    "-rw-r--r--   1 ftptest  ftptest         1 Dec 16 23:55 two  spaces.txt\r\n";

std::vector<FTPParsedDirListLineClass> parseAll(const QString& listing)
{
    bool cut = true;
    const QStringList lines = SplitListingLines(listing, &cut);
    EXPECT_FALSE(cut);
    std::vector<FTPParsedDirListLineClass> out;
    for (const QString& line : lines)
        out.push_back(ParseDirListLine(line));
    return out;
}

void expectTree(const std::vector<FTPParsedDirListLineClass>& got, const std::vector<Entry>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(got[i].Name, QString::fromLatin1(want[i].name));
        EXPECT_EQ(kindOf(got[i]), want[i].kind);
        EXPECT_EQ(got[i].Size, want[i].size);
        EXPECT_EQ(got[i].ModDate, QString::fromLatin1(want[i].date));
        EXPECT_EQ(got[i].ModTime, QString::fromLatin1(want[i].time));
        EXPECT_EQ(got[i].LinkTarget, QString::fromLatin1(want[i].linkTarget));
    }
}

}  // namespace

TEST(FTPListParser, ReadsEveryCapturedServerListing)
{
    for (const char* body : {kVsftpd, kPureFtpd, kProftpd}) {
        SCOPED_TRACE(QString::fromLatin1(body).left(60).toStdString());
        expectTree(parseAll(QString::fromLatin1(body)), kTree);
    }
    // pyftpdlib: proftpd's lines without "." and "..".
    QString py = QString::fromLatin1(kProftpd);
    QStringList lines = SplitListingLines(py);
    lines.removeAt(2);
    lines.removeAt(1);
    std::vector<Entry> want = kTree;
    want.erase(want.begin() + 1, want.begin() + 3);
    expectTree(parseAll(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")), want);
}

TEST(FTPListParser, PermissionsComeFromTheFirstColumn)
{
    const auto r = ParseDirListLine(QStringLiteral("drwxr-x--x    3 1001     1001         4096 Dec 16 23:55 sub"));
    EXPECT_EQ(r.Permissions, QStringLiteral("rwxr-x--x"));
    // proftpd with ShowSymlinks off lists a link as what it points to.
    const auto shown =
        ParseDirListLine(QStringLiteral("drwxr-xr-x   3 ftptest  ftptest      4096 Dec 16 23:59 dirlink"));
    EXPECT_EQ(kindOf(shown), Kind::Dir);
    EXPECT_EQ(shown.Name, QStringLiteral("dirlink"));
}

// Synthetic: IIS's MS-DOS style, which none of the Debian servers sends.
TEST(FTPListParser, ReadsIisDosLines)
{
    struct Case {
        const char* line;
        const char* name;
        Kind kind;
        qint64 size;
        const char* date;
        const char* time;
    };
    const Case cases[] = {
        {"01-16-02  11:14AM       <DIR>          epsoft", "epsoft", Kind::Dir, 0, "01-16-02", "11:14AM"},
        {"01-16-02  11:14AM       <DIR>          old files", "old files", Kind::Dir, 0, "01-16-02", "11:14AM"},
        {"04-05-10  09:15PM                 1024 notes.txt", "notes.txt", Kind::File, 1024, "04-05-10", "09:15PM"},
        {"04-05-10  09:15PM                 1024 release notes.txt", "release notes.txt", Kind::File, 1024, "04-05-10",
         "09:15PM"},
        {"12-01-2020  09:15PM                  812 xmcu0124.hex", "xmcu0124.hex", Kind::File, 812, "12-01-2020",
         "09:15PM"},
        {"12-01-20 09:15 PM <DIR> old files", "old files", Kind::Dir, 0, "12-01-20", "09:15 PM"},
        {"12-01-20 09:15 PM 1024 notes.txt", "notes.txt", Kind::File, 1024, "12-01-20", "09:15 PM"},
        {"12-01-20 21:15 <dir> lower", "lower", Kind::Dir, 0, "12-01-20", "21:15"},
        // A name holding something like a Unix date stays a DOS name.
        {"12-01-20  09:15PM       <DIR>          Jan 5 12:00 x", "Jan 5 12:00 x", Kind::Dir, 0, "12-01-20", "09:15PM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto r = ParseDirListLine(QString::fromLatin1(c.line));
        EXPECT_EQ(r.Name, QString::fromLatin1(c.name));
        EXPECT_EQ(kindOf(r), c.kind);
        EXPECT_EQ(r.Size, c.size);
        EXPECT_EQ(r.ModDate, QString::fromLatin1(c.date));
        EXPECT_EQ(r.ModTime, QString::fromLatin1(c.time));
        EXPECT_TRUE(r.Permissions.isEmpty());
    }
}

TEST(FTPListParser, OddAndHostileLines)
{
    struct Case {
        QString line;
        QString name;  // expected Name
        Kind kind;
        qint64 size;
    };
    const QString big = QString(1 << 20, QLatin1Char('x'));
    const Case cases[] = {
        // Not entries at all.
        {QStringLiteral("total 24"), {}, Kind::None, 0},
        {QString(), {}, Kind::None, 0},
        {QStringLiteral("    "), {}, Kind::None, 0},
        {QStringLiteral("garbage line with five fields"), {}, Kind::None, 0},
        // The month among the last fields: no date column, so no entry (and
        // no exception).
        {QStringLiteral("-rw-r--r-- 1 ftp ftp 5 1 Dec"), {}, Kind::None, 0},
        {QStringLiteral("-rw-r--r-- 1 ftp ftp 5 Jan 5"), {}, Kind::None, 0},
        // The time column last: no name, nothing to act on.
        {QStringLiteral("-rw-r--r-- 1 ftp ftp 5 Jan 5 09:00"), {}, Kind::None, 5},
        {QStringLiteral("-rw-r--r-- 1 ftp ftp 5 Jan 5 09:00 "), {}, Kind::None, 5},
        // Names the parser hands on as listed; whether they may become a
        // local path is decided where that happens.
        {QStringLiteral("-rw-r--r-- 1 ftp ftp 5 Jan 5 09:00 ../../../.bashrc"), QStringLiteral("../../../.bashrc"),
         Kind::File, 5},
        {QStringLiteral("drwxr-xr-x 2 ftp ftp 4096 Jan 5 09:00 x/.."), QStringLiteral("x/.."), Kind::Dir, 4096},
        // A line end inside a line means the line was not split from a real
        // listing: never an entry, so no name can carry a line end.
        {QStringLiteral("-rw-r--r-- 1 ftp ftp 5 Jan 5 09:00 x\nDELE y"), {}, Kind::None, 0},
        {QStringLiteral("-rw-r--r-- 1 ftp ftp 5 Jan 5 09:00 x\rDELE y"), {}, Kind::None, 0},
        {QStringLiteral("-rw-r--r-- 1 ftp ftp 5 Jan 5 09:00 x") + QChar(0) + QStringLiteral("y"), {}, Kind::None, 0},
        // One trailing CR (a listing split at LF only) is a line end, not part of the name.
        {QStringLiteral("-rw-r--r-- 1 ftp ftp 5 Jan 5 09:00 a.txt\r"), QStringLiteral("a.txt"), Kind::File, 5},
        // Month words in any letter case; the owner "may" with a group.
        {QStringLiteral("-rw-r--r-- 1 may jun 7 JAN 5 2020 up.txt"), QStringLiteral("up.txt"), Kind::File, 7},
        // Owner "jan" whose group and size look like a day and a year: the
        // column after a numeric size wins.
        {QStringLiteral("-rw-r--r-- 1 jan 10 2019 Mar 11 2019 old.txt"), QStringLiteral("old.txt"), Kind::File, 2019},
        // Times with seconds; no group column.
        {QStringLiteral("-rw-r--r-- 1 ftp 12 Feb 29 12:00:01 s.txt"), QStringLiteral("s.txt"), Kind::File, 12},
        // Sizes past 2 GiB, and past what fits at all.
        {QStringLiteral("-rw-r--r-- 1 ftp ftp 5000000000 Jan 5 09:00 big"), QStringLiteral("big"), Kind::File,
         5000000000LL},
        {QStringLiteral("-rw-r--r-- 1 ftp ftp 99999999999999999999999 Jan 5 09:00 huge"), QStringLiteral("huge"),
         Kind::File, 0},
        // Devices, pipes and sockets are neither files nor folders.
        {QStringLiteral("crw-rw-rw- 1 root root 1, 3 Jan 5 09:00 null"), QStringLiteral("null"), Kind::None, 3},
        {QStringLiteral("prw-r--r-- 1 ftp ftp 0 Jan 5 09:00 fifo"), QStringLiteral("fifo"), Kind::None, 0},
        // A link without an arrow keeps its name; a name with an arrow in it
        // splits at the first one.
        {QStringLiteral("lrwxrwxrwx 1 ftp ftp 3 Jan 5 09:00 bare"), QStringLiteral("bare"), Kind::Link, 3},
        {QStringLiteral("lrwxrwxrwx 1 ftp ftp 3 Jan 5 09:00 up -> .."), QStringLiteral("up"), Kind::Link, 3},
        {QStringLiteral("lrwxrwxrwx 1 ftp ftp 1 Jan 5 09:00 root -> /"), QStringLiteral("root"), Kind::Link, 1},
        // A leading blank: not a Unix line.
        {QStringLiteral(" -rw-r--r-- 1 ftp ftp 5 Jan 5 09:00 a"), {}, Kind::None, 0},
        // Non-ASCII Latin-1 names.
        {QStringLiteral("-rw-r--r-- 1 ftp ftp 5 Jan 5 09:00 caf\u00e9 \u00fc.txt"),
         QStringLiteral("caf\u00e9 \u00fc.txt"), Kind::File, 5},
        // A line of a megabyte that is no entry.
        {big, {}, Kind::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.left(80).toStdString());
        const auto r = ParseDirListLine(c.line);
        EXPECT_EQ(r.Name, c.name);
        EXPECT_EQ(kindOf(r), c.kind);
        EXPECT_EQ(r.Size, c.size);
        EXPECT_FALSE(r.NameTooLong);
    }
}

TEST(FTPListParser, NamesPastTheLocalLimitGoNoFurther)
{
    // 255 bytes is the most a local file name holds: 127 "é" (2 bytes each)
    // and one "x" fit, one more "é" does not; nor does a name of 4 MB.
    const QString fits = QString(127, QChar(0xE9)) + QLatin1Char('x');
    const QString past = QString(128, QChar(0xE9));
    const QString huge = QString(4 << 20, QLatin1Char('n'));
    for (const QString& prefix : {QStringLiteral("-rw-r--r-- 1 ftp ftp 5 Jan 5 09:00 "),
                                  QStringLiteral("drwxr-xr-x 2 ftp ftp 4096 Jan 5 09:00 "),
                                  QStringLiteral("01-16-02  11:14AM                    5 "),
                                  QStringLiteral("01-16-02  11:14AM       <DIR>          ")}) {
        SCOPED_TRACE(prefix.toStdString());
        const auto ok = ParseDirListLine(prefix + fits);
        EXPECT_EQ(ok.Name, fits);
        EXPECT_TRUE(ok.IsFile || ok.IsDir);
        for (const QString& name : {past, huge}) {
            const auto r = ParseDirListLine(prefix + name);
            EXPECT_TRUE(r.NameTooLong);
            EXPECT_EQ(kindOf(r), Kind::None);
            EXPECT_LE(r.Name.size(), 255);
        }
    }
}

TEST(FTPListParser, SplitsListingsAtTheirLineEnds)
{
    struct Case {
        QString text;
        QStringList lines;
        bool cut;
    };
    const Case cases[] = {
        {QString(), {}, false},
        {QStringLiteral("a\r\nb\r\n"), {QStringLiteral("a"), QStringLiteral("b")}, false},
        {QStringLiteral("a\nb\n"), {QStringLiteral("a"), QStringLiteral("b")}, false},
        {QStringLiteral("a\r\n\r\nb\r\n"), {QStringLiteral("a"), QString(), QStringLiteral("b")}, false},
        // Cut off mid-line: the piece after the last line end is not a line.
        {QStringLiteral("a\r\n-rw-r--r-- 1 ftp ftp 5 Jan 5 09:00 fi"), {QStringLiteral("a")}, true},
        {QStringLiteral("no end"), {}, true},
        // A lone CR is not a line end: it stays inside its line, which the
        // parser then refuses.
        {QStringLiteral("x\rDELE y\r\n"), {QStringLiteral("x\rDELE y")}, false},
    };
    for (const Case& c : cases) {
        bool cut = !c.cut;
        EXPECT_EQ(SplitListingLines(c.text, &cut), c.lines);
        EXPECT_EQ(cut, c.cut);
    }
}

TEST(FTPListParser, RandomLinesNeverGiveANameWithALineEnd)
{
    QRandomGenerator generator(20261217);
    auto* rng = &generator;
    const QString alphabet = QStringLiteral("drwx-l 0123456789:JanDec\r\n<DIR>AMP/.\t");
    for (int i = 0; i < 20000; ++i) {
        QString line = QStringLiteral("-rw-r--r-- 1 ftp ftp 5 Jan 5 09:00 ");
        if (i % 2)
            line.clear();
        const int len = int(rng->bounded(60));
        for (int k = 0; k < len; ++k)
            line += alphabet[int(rng->bounded(alphabet.size()))];
        const auto r = ParseDirListLine(line);
        ASSERT_FALSE(r.Name.contains(QLatin1Char('\n')) || r.Name.contains(QLatin1Char('\r'))) << line.toStdString();
        if (r.IsDir || r.IsFile || r.IsLink) {
            ASSERT_FALSE(r.Name.isEmpty());
        }
    }
}

TEST(FTPListParser, IisNamesKeepTheirLeadingBlanks)
{
    // One blank ends the size column; "<DIR>" stands in a column of 14 with
    // one blank after it. What follows is the name.
    struct Case {
        const char* line;
        const char* name;
        Kind kind;
    };
    const Case cases[] = {
        {"11-16-05  05:08PM                21015 README.txt", "README.txt", Kind::File},
        {"11-16-05  05:08PM                21015   two.txt", "  two.txt", Kind::File},
        {"01-16-02  11:14AM       <DIR>          epsgroup", "epsgroup", Kind::Dir},
        {"01-16-02  11:14AM       <DIR>           one", " one", Kind::Dir},
        {"01-16-02  11:14AM <DIR> short pad", "short pad", Kind::Dir},
        {"01-16-2002  23:14       <dir>          x y ", "x y ", Kind::Dir},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto r = ParseDirListLine(QString::fromLatin1(c.line));
        EXPECT_EQ(r.Name, QString::fromLatin1(c.name));
        EXPECT_EQ(kindOf(r), c.kind);
    }
}

TEST(FTPListParser, TheSessionReadsLinesThroughItsOwnMember)
{
    // A session that knows another listing form reads it in place of the
    // usual one.
    struct Mlsd : FTPSessionClass {
        FTPParsedDirListLineClass ParseDirListLine(const QString& line) override
        {
            if (!line.startsWith("type=file;"))
                return FTPSessionClass::ParseDirListLine(line);
            FTPParsedDirListLineClass r;
            r.IsFile = true;
            r.Name = line.section(' ', 1);
            return r;
        }
    };
    Mlsd mlsd;
    FTPSessionClass& s = mlsd;
    EXPECT_EQ(s.ParseDirListLine("type=file;size=3; a b").Name, "a b");
    EXPECT_EQ(s.ParseDirListLine("-rw-r--r-- 1 ftp ftp 5 Jan 5 09:00 u.txt").Name, "u.txt");
}
