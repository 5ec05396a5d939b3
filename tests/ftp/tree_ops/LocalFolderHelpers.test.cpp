// The local folder helpers: path arithmetic as tables, and the upload plan
// on real folders (links, loops, names that cannot be sent, a folder called
// "UP").

#include "TreeFixtures.h"

#include "ftp/core/FTPWire.h"
#include "ftp/tree_ops/LocalFolderHelpers.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>

using namespace ftp;
using namespace treetest;

// The last slash decides both results. GetDirFromPath keeps everything up to and including it, so
// "/A/B" gives "/A/" while "/A/B/" stays as it is. UpOneLocalDirectory drops the last part, with
// or without its closing slash: "/A/B/" and "/A/B" both give "/A/". Going up from "/" gives an
// empty string, as does a bare name with no slash in it.
TEST(LocalFolderHelpers, PathArithmetic)
{
    struct Case {
        const char* path;
        const char* dir;
        const char* up;
    };
    const Case cases[] = {
        {"/home/u/Firmware/notes.rtf", "/home/u/Firmware/", "/home/u/Firmware/"},
        {"/home/u/Firmware/", "/home/u/Firmware/", "/home/u/"},
        {"/A/B/", "/A/B/", "/A/"},
        {"/A/B", "/A/", "/A/"},
        {"/A/", "/A/", "/"},
        {"/", "/", ""},
        {"notes.rtf", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetDirFromPath(c.path), QString(c.dir));
        EXPECT_EQ(UpOneLocalDirectory(c.path), QString(c.up));
    }
    EXPECT_EQ(GetFileFromPath("/pub/tools"), "tools");
    EXPECT_EQ(GetFileFromPath("pub"), "pub");
    // A closing slash leaves no file name after it, so a folder path must lose its slash before
    // its own name can be asked for.
    EXPECT_EQ(GetFileFromPath("/pub/tools/"), "");
}

TEST(LocalFolderHelpers, RecordLookupPrefersTheExactName)
{
    std::vector<FTPDirectoryClass> list;
    EXPECT_EQ(GetCurrentDirectoryIndex(list, "/a"), -1);
    list.emplace_back("/x/A", "");
    list.emplace_back("/x/a", "");
    list.emplace_back("/x/a", "");
    // "/x/A" at 0 differs only in case and comes first, yet the exact match at 1 wins; of the two
    // equal records at 1 and 2, the earlier is returned.
    EXPECT_EQ(GetCurrentDirectoryIndex(list, "/x/a"), 1);
    EXPECT_EQ(GetCurrentDirectoryIndex(list, "/x/A"), 0);
    list.erase(list.begin());
    // With "/x/A" gone, no record matches "/X/A" exactly, so the lookup falls back to ignoring
    // case and takes the first "/x/a", now at 0.
    EXPECT_EQ(GetCurrentDirectoryIndex(list, "/X/A"), 0);
    EXPECT_EQ(GetCurrentDirectoryIndex(list, "/x/b"), -1);
}

namespace {

// Turns a plan into one flat list, so a single comparison checks order, nesting and sizes
// together. A folder named "UP" reads "enter UP" and can't be mistaken for the step "up".
QStringList describe(const UploadPlan& plan)
{
    QStringList out;
    for (const UploadEntry& e : plan.entries) {
        switch (e.kind) {
        case UploadEntry::Kind::Folder:
            out << "enter " + e.name;
            break;
        case UploadEntry::Kind::Up:
            out << "up";
            break;
        case UploadEntry::Kind::File:
            out << e.name + " " + QString::number(e.size);
            break;
        }
    }
    return out;
}

}  // namespace

TEST(LocalFolderHelpers, UploadPlan)
{
    const QString root = testsupport::serverRoot("plan");
    makeFile(root, "Up/a.txt", "0123456789");
    makeFile(root, "Up/e.txt", "");
    makeFile(root, "Up/Sub/b.bin", "12345");
    // A folder called UP and a file called "*x" are plain items.
    makeFile(root, "Up/UP/*x", "star");
    makeFolder(root, "Up/empty");
    // Links are not followed: not a loop to the top, not a file outside.
    makeLink(root, "Up/Sub/loop", "..");
    makeLink(root, "Up/outside", "/etc/passwd");
    // A name that would carry a second command.
    makeFile(root, "Up/x\r\nDELE y", "evil");
    ::mkfifo(QFile::encodeName(root + "/Up/fifo").constData(), 0644);

    const UploadPlan plan = GetFiles(root + "/Up/");
    EXPECT_TRUE(plan.error.isEmpty()) << plan.error.toStdString();
    // Files and folders are mixed in byte order of their names: capitals come first, and "e.txt"
    // precedes "empty" because '.' sorts before 'm'. Each "enter" has its own "up", the top folder
    // and the empty one included.
    EXPECT_EQ(describe(plan), QStringList({"enter Up", "enter Sub", "b.bin 5", "up", "enter UP", "*x 4", "up",
                                           "a.txt 10", "e.txt 0", "enter empty", "up", "up"}));
    EXPECT_EQ(plan.entries[2].path, root + "/Up/Sub/b.bin");
    EXPECT_EQ(plan.skipped.size(), 4);
    EXPECT_EQ(plan.skipped.filter("symbolic link").size(), 2);
    // The skipped name is reported with its line break escaped as plain text, so the report stays
    // on one line.
    EXPECT_EQ(plan.skipped.filter("x\\x0d\\x0aDELE y").size(), 1) << plan.skipped.join('|').toStdString();
    EXPECT_EQ(plan.skipped.filter("not a file").size(), 1);
}

TEST(LocalFolderHelpers, UploadPlanErrors)
{
    const QString root = testsupport::serverRoot("plan-bad");
    makeFile(root, "file", "x");
    makeFile(root, "deep/1/2/3/4/f", "x");
    makeFile(root, "wide/a", "");
    makeFile(root, "wide/b", "");
    makeFile(root, "wide/c", "");
    struct Case {
        QString path;
        // The first limit is the depth below the top folder, the second the number of items; {}
        // takes the defaults.
        PlanLimits limits;
        QString error;
    };
    const Case cases[] = {
        {root + "/missing", {}, "Cannot find this path: " + root + "/missing"},
        {root + "/file", {}, "Error: Not a folder: " + root + "/file"},
        {root + "/deep", {3, 100}, "Error: The folder is nested deeper than 3 levels: " + root + "/deep/1/2/3/4"},
        {root + "/wide", {10, 3}, "Error: The folder holds more than 3 items."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const UploadPlan plan = GetFiles(c.path, c.limits);
        EXPECT_EQ(plan.error, c.error);
        // A plan that fails partway hands back no entries, so a caller can't send the part
        // gathered before the limit was met.
        EXPECT_TRUE(plan.entries.empty());
    }
    // Folder "4" lies four levels below "deep": a limit of 3 refuses it, and a limit of 4 is just
    // enough.
    EXPECT_TRUE(GetFiles(root + "/deep", {4, 100}).error.isEmpty());
}

TEST(LocalFolderHelpers, ChildFoldersStayInside)
{
    const QString root = testsupport::serverRoot("child");
    makeFolder(root, "target");
    makeFile(root, "target/afile", "x");
    makeLink(root, "target/alink", "..");
    const QString target = root + "/target/";
    struct Case {
        const char* name;
        bool made;
    };
    // The rows share one parent folder and run in order: the second "new" has to find the folder
    // made by the first.
    const Case cases[] = {
        {"new", true},    {"new", true},     // made, then reused
        {"afile", false}, {"alink", false},  // a file or a link there is not a folder
        {"..", false},    {".", false},     {"", false},     {"a/b", false},
        {"../x", false},  {"a\nb", false},  {"a\\b", false},
    };
    // Taken of the root, not just of "target", so a folder made by "../x" would show up in the
    // comparison after the loop.
    const Snapshot before = snapshot(root);
    const platform::FolderHandle parent = platform::FolderHandle::open(target, false);
    ASSERT_TRUE(parent.isOpen());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(makeChildFolder(parent, c.name).isOpen(), c.made);
    }
    Snapshot want = before;
    want["target/new"] = "<dir>";
    EXPECT_TRUE(snapshot(root) == want) << diff(want, snapshot(root)).toStdString();
    // A parent that is itself a link is not a folder to make things in.
    EXPECT_FALSE(platform::FolderHandle::open(root + "/target/alink/", false).isOpen());
    EXPECT_FALSE(makeChildFolder(platform::FolderHandle(), "x").isOpen());
}

TEST(LocalFolderHelpers, SetLocalFolderItemTakesAFileOrAFolder)
{
    // A file: its folder becomes the local directory and its name is
    // queued; a folder: just the folder.
    const QString root = testsupport::freshFolder("folder-item");
    makeFile(root, "Firmware/notes.rtf", "{\\rtf1}");
    FTPSessionClass s;
    s.SetLocalFolderItem(root + "/Firmware/notes.rtf");
    EXPECT_EQ(s.GetLocalDirectoryPathName(), root + "/Firmware/");
    // The count reads 0 with one name queued and -1 with none, so it must be read before
    // GetNextFileName is called.
    EXPECT_EQ(s.GetFileCount(), 0);
    EXPECT_EQ(s.GetNextFileName(), "notes.rtf");
    // The folder is recognised with or without its closing slash, and the stored path ends in one
    // either way.
    for (const QString& folder : {root + "/Firmware/", root + "/Firmware"}) {
        s.SetLocalFolderItem(folder);
        EXPECT_EQ(s.GetLocalDirectoryPathName(), root + "/Firmware/");
        EXPECT_EQ(s.GetFileCount(), -1);
    }
}

TEST(LocalFolderHelpers, TemporaryNamesStayWithinTheNameLimitInOnePass)
{
    const QString suffix = QStringLiteral(".XXXXXX.part");
    const QString euros = QString(100, QChar(0x20AC));                         // 300 bytes
    const QString pairs = QString::fromUtf8("\xf0\x9f\x98\x80").repeated(70);  // 280 bytes
    // The last name is 4,194,304 characters long, so shortening it one character at a time,
    // measuring again after each cut, would be very slow.
    for (const QString& name : {euros, pairs, QString(4 << 20, QLatin1Char('n'))}) {
        const QString t = ftp::temporaryName(name, suffix);
        EXPECT_LE(QFile::encodeName(t).size(), 255);
        // The leading dot and the 12-byte suffix leave 242 bytes for the name. Whole characters
        // only: 80 euro signs or 60 four-byte characters fill 240, giving 253 in all. A cut wastes
        // at most 3 bytes, hence 252.
        EXPECT_GE(QFile::encodeName(t).size(), 252);
        EXPECT_TRUE(t.startsWith("." + name.left(1)));
        EXPECT_TRUE(t.endsWith(suffix));
        EXPECT_FALSE(t.contains(QChar(QChar::ReplacementCharacter)));  // no half pair
    }
    EXPECT_EQ(ftp::temporaryName("a.hex", suffix), ".a.hex" + suffix);
}
