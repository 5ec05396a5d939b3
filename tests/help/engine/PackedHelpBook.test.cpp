/*
 * Unpacks help books and compares the folder that results, and the one message reported, with what
 * each book should give. Books come from two sources: the resource compiler, for the form real
 * books take, and buildBook, which lays out items byte by byte so that single fields can then be
 * overwritten. The tests write a book to disk, extract it, then read the folder back through
 * listing and readFile. Extracted folders last only as long as their PackedHelpBook, so they are
 * inspected while it is alive. The last test goes through TomewiseEngine, with a dialog recorder
 * standing in for the user's message box.
 */
#include "help/engine/PackedHelpBook.h"

#include "help/engine/TomewiseEngine.h"

#include "tests/help/engine/PackedBookBytes.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QtEndian>

using namespace help;

namespace {

using testsupport::writeFile;

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so two missing files would compare equal. The
    // tests that compare two files check the listings first.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file and folder below root, as "path" or "path/" for folders, sorted.
QStringList listing(const QString& root)
{
    QStringList found;
    // Hidden and system entries are asked for too, so that a stray item of an unusual kind still
    // shows up in the comparison.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // A link inside an extracted folder could lead reads or writes out of it, so none is
        // accepted at any depth.
        EXPECT_FALSE(info.isSymLink()) << path.toStdString();
        found << QDir(root).relativeFilePath(path) + (info.isDir() ? "/" : "");
    }
    // The iterator promises no order; sorting lets two folders be compared as plain lists.
    found.sort();
    return found;
}

// Packs a folder with the resource compiler, as a help book is made.
QString packWithRcc(const QString& folder, const QString& book, const QStringList& options)
{
    const QString rcc = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + "/rcc";
    // The list names the files as "./name", relative to the list's own place.
    const QString listed = folder + "/../files.qrc";
    QProcess project;
    project.setWorkingDirectory(folder);
    project.start(rcc, {"--project", "-o", listed});
    project.waitForFinished(60000);
    const QString qrc = folder + "/files.qrc";
    writeFile(qrc, readFile(listed));
    QProcess pack;
    pack.start(rcc, QStringList{"--binary"} + options + QStringList{"-o", book, qrc});
    pack.waitForFinished(60000);
    EXPECT_EQ(pack.exitCode(), 0) << pack.readAllStandardError().toStdString();
    // The list must go again: left behind, it would be packed by the next call on the same folder
    // and would appear in the listing of the source.
    QFile::remove(qrc);
    return book;
}

// A book written item by item in the resource format, for what the resource
// compiler never writes: names with "/" or "..", loops, bad offsets.
struct Spec {
    QString name;
    bool folder = false;
    QByteArray contents;
    QList<Spec> children;
    // Or-ed into the item's flags. With 0x01 the item is marked as zlib, but buildBook compresses
    // nothing, so contents must then already hold the declared size and the stream.
    quint16 extraFlags = 0;
};

using helptest::be16;
using helptest::be32;

QByteArray buildBook(const QList<Spec>& items)
{
    struct Node {
        const Spec* spec;
        quint32 nameAt = 0, dataAt = 0, first = 0;
    };
    Spec root{"", true, {}, items};
    QList<Node> nodes{Node{&root}};
    QByteArray names, data;
    // The list grows while it is walked, which lays the items out level by level and keeps each
    // folder's children in one run. For a.htm and pages holding p.htm, the root is item 0, a.htm
    // 1, pages 2 and p.htm 3, so the root's run starts at 1 and that of pages at 3.
    for (int i = 0; i < nodes.size(); ++i) {
        Node& n = nodes[i];
        n.nameAt = quint32(names.size());
        names += be16(quint16(n.spec->name.size())) + be32(0);
        for (QChar c : n.spec->name)
            names += be16(c.unicode());
        if (n.spec->folder) {
            // Set before the children are appended, since appending may move the nodes and leave n
            // dangling. The loop below reads only the Spec, which stays where it is.
            n.first = quint32(nodes.size());
            for (const Spec& child : n.spec->children)
                nodes.append(Node{&child});
        } else {
            // Offsets count from the start of their own section, not of the file; the header
            // supplies the section starts.
            n.dataAt = quint32(data.size());
            data += be32(quint32(n.spec->contents.size())) + n.spec->contents;
        }
    }
    QByteArray tree;
    for (const Node& n : nodes) {
        tree += be32(n.nameAt);
        tree += be16(quint16((n.spec->folder ? 0x02 : 0) | n.spec->extraFlags));
        if (n.spec->folder)
            tree += be32(quint32(n.spec->children.size())) + be32(n.first);
        else
            tree += be16(0) + be16(1) + be32(n.dataAt);
        // These eight bytes bring every item to 22, the stride that the hostile test relies on
        // when it patches fields counting back from the end.
        tree += QByteArray(8, 0);
    }
    // The header is 20 bytes, and the tree comes last. A book with just a.htm holding "A" has 5
    // bytes of data (length and letter), so names start at 25; the names take 6 bytes for the
    // empty root and 16 for a.htm, so the tree starts at 47 and the book ends at 91.
    const quint32 dataAt = 20, namesAt = dataAt + quint32(data.size()), treeAt = namesAt + quint32(names.size());
    return "qres" + be32(2) + be32(treeAt) + be32(dataAt) + be32(namesAt) + data + names + tree;
}

Spec file(const QString& name, const QByteArray& contents) { return Spec{name, false, contents, {}}; }
Spec folder(const QString& name, const QList<Spec>& children) { return Spec{name, true, {}, children}; }

}  // namespace

TEST(PackedHelpBook, BookMadeByTheResourceCompilerRoundTrips)
{
    const QString source = testsupport::freshFolder("book-source") + "/Help";
    writeFile(source + "/QM27DTUtility.htm", "<body>start</body>");
    writeFile(source + "/twtoc.xml", "<helpbook/>");
    writeFile(source + "/pages/deep/more/page.htm", QByteArray(100000, 'x'));
    // The length is given because the bytes include a null, where a plain string conversion would
    // stop.
    writeFile(source + "/images/a b.png", QByteArray("\x89PNG\0\1\2", 7));
    const QString work = testsupport::freshFolder("book-packed");
    for (const QStringList& options : {QStringList{"--no-compress"}, QStringList{"--compress-algo", "zlib"}}) {
        PackedHelpBook book;
        const QString folder = book.extract(packWithRcc(source, work + "/TomewiseGuide.vv", options));
        ASSERT_FALSE(folder.isEmpty()) << options.join(' ').toStdString();
        EXPECT_TRUE(book.error().isEmpty()) << book.error().toStdString();
        EXPECT_EQ(listing(folder), listing(source));
        for (const char* f : {"/QM27DTUtility.htm", "/pages/deep/more/page.htm", "/images/a b.png"})
            EXPECT_EQ(readFile(folder + f), readFile(source + f)) << f;
        // Private to this user, and not a name that anyone could have made first.
        EXPECT_EQ(QFileInfo(folder).permissions() &
                      (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
                  QFile::Permissions());
        EXPECT_FALSE(QFileInfo(folder).fileName().startsWith("Help"));
    }
}

TEST(PackedHelpBook, FolderGoesWithTheBookAndEachBookGetsItsOwn)
{
    const QString work = testsupport::freshFolder("book-lifetime");
    writeFile(work + "/b.vv", buildBook({file("a.htm", "A")}));
    QString first;
    {
        PackedHelpBook one, two;
        first = one.extract(work + "/b.vv");
        const QString second = two.extract(work + "/b.vv");
        ASSERT_FALSE(first.isEmpty());
        EXPECT_NE(first, second);
        EXPECT_EQ(readFile(first + "/a.htm"), "A");
    }
    // Both books have left scope here, and the first folder must have gone with its owner.
    EXPECT_FALSE(QFileInfo::exists(first));
}

TEST(PackedHelpBook, ItemsTheReaderCannotUseAreReportedAndSkipped)
{
    // zstd is the resource compiler's default; the book must be made without it.
    const QString source = testsupport::freshFolder("book-zstd") + "/Help";
    writeFile(source + "/a.htm", QByteArray(5000, 'a'));
    // A single byte gains nothing from compression, so the compiler stores it plain and it
    // survives beside the unreadable a.htm.
    writeFile(source + "/b.htm", "b");
    PackedHelpBook book;
    const QString folder = book.extract(packWithRcc(source, source + "/../z.vv", {}));
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(book.error(), kCopyText);
    EXPECT_EQ(listing(folder), QStringList{"b.htm"});
}

TEST(PackedHelpBook, HostileBooksWriteNothingOutsideTheirFolder)
{
    const QString work = testsupport::freshFolder("book-hostile");
    const QString outside = QFileInfo(work).path();
    const QByteArray sound = buildBook({file("a.htm", "A"), folder("pages", {file("p.htm", "P")})});
    struct Case {
        const char* label;
        QByteArray bytes;
        bool opens;
        QStringList files;  // what the folder holds afterwards
        QString error;      // the one message: the first failure's
    };
    // The tree's last 44 bytes are items f and x. Ten bytes into f, past its name offset, flags
    // and child count, stands the number of its first child.
    QByteArray loop = buildBook({folder("f", {file("x", "X")})});
    // The folder "f" (item 1) lists its first child as item 0, the root itself.
    loop.replace(loop.size() - 2 * 22 + 10, 4, be32(0));
    QByteArray badOffset = sound;
    // Byte 8 of the header holds the start of the tree, here moved 100 bytes past the end.
    badOffset.replace(8, 4, be32(quint32(sound.size() + 100)));
    QByteArray badData = buildBook({file("a.htm", "A")});
    // For a file, ten bytes into the item is the offset of its contents.
    badData.replace(badData.size() - 22 + 10, 4, be32(0x7fffffff));
    // The stored bytes are 8 long, but the first four declare an unpacked size of 4,294,967,295.
    QByteArray bigClaim = buildBook({Spec{"z.htm", false, be32(0xffffffff) + "junk", {}, 0x01}});
    const Case cases[] = {
        {"sound", sound, true, {"a.htm", "pages/", "pages/p.htm"}, {}},
        {"empty book", buildBook({}), true, {}, {}},
        {"not a book", "<html>not a book</html>", false, {}, {kFolderText}},
        {"empty file", "", false, {}, {kFolderText}},
        {"truncated header", sound.left(12), false, {}, {kFolderText}},
        {"truncated tree", sound.left(sound.size() - 10), true, {"a.htm"}, {kFolderText}},
        {"section past the end", badOffset, false, {}, {kFolderText}},
        {"contents past the end", badData, true, {}, {kCopyText}},
        {"claims to unpack to 4 GB", bigClaim, true, {}, {kCopyText}},
        {"loop", loop, true, {}, {kFolderText}},
        {"dot dot names",
         buildBook({file("..", "x"), folder("..", {file("evil.htm", "E")}), file("../evil.htm", "E"), file("ok", "1")}),
         true,
         {"ok"},
         kCopyText},
        {"absolute and separator names",
         buildBook({file(outside + "/evil.htm", "E"), file("a\\b", "E"), file("", "E"), file(".", "E"),
                    file(QString("nul") + QChar(0), "E"), file("line\nend", "E")}),
         true,
         {},
         kCopyText},
        {"a name met twice",
         buildBook({folder("d", {}), folder("d", {file("x", "X")}), file("f", "1"), file("f", "2")}),
         true,
         {"d/", "f"},
         kFolderText},
    };
    for (const Case& c : cases) {
        writeFile(work + "/book.vv", c.bytes);
        PackedHelpBook book;
        const QString folder = book.extract(work + "/book.vv");
        // A book that opens yields a folder even when nothing in it could be extracted; an empty
        // path means the book as a whole was refused.
        EXPECT_EQ(!folder.isEmpty(), c.opens) << c.label;
        if (!folder.isEmpty()) {
            EXPECT_EQ(listing(folder), c.files) << c.label;
        }
        EXPECT_EQ(book.error(), c.error) << c.label;
    }
    // The search covers the parent of the work folder, the very place the absolute name in the
    // cases points to.
    QDirIterator evil(outside, {"*evil*"}, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    EXPECT_FALSE(evil.hasNext()) << evil.next().toStdString();
    EXPECT_FALSE(QFileInfo::exists(work + "/evil.htm"));

    PackedHelpBook none;
    EXPECT_TRUE(none.extract(work + "/no such book.vv").isEmpty());
    EXPECT_EQ(none.error(), kFolderText);
    EXPECT_TRUE(none.extract(work).isEmpty());  // a folder is no book
}

namespace {

class RecordingDialogs : public TomewiseGlobals::HelpDialogs {
public:
    void caution(const QString&, const QString& explanation) override { explanations << explanation; }
    QStringList explanations;
};

}  // namespace

TEST(PackedHelpBook, EngineServesTheBookAsItsHelpFolder)
{
    RecordingDialogs dialogs;
    TomewiseGlobals::setHelpDialogs(&dialogs);
    const QString work = testsupport::freshFolder("engine-book");
    writeFile(work + "/TomewiseGuide.vv", buildBook({file("twtoc.xml", "<helpbook/>"), file("../x", "x")}));
    TomewiseEngine engine;
    EXPECT_FALSE(engine.UseVirtualVolume);  // nothing turns the book on by default
    engine.VVInitialize(work + "/TomewiseGuide.vv");
    EXPECT_EQ(readFile(engine.HelpFolder + "/twtoc.xml"), "<helpbook/>");
    // The refused "../x" costs one message, while the sound item beside it is still served.
    EXPECT_EQ(dialogs.explanations, QStringList{kCopyText});

    // Cleared so that the next check counts only the messages of the second call, which must also
    // empty the HelpFolder set by the first.
    dialogs.explanations.clear();
    engine.VVInitialize(work + "/missing.vv");
    EXPECT_TRUE(engine.HelpFolder.isEmpty());
    EXPECT_EQ(dialogs.explanations, QStringList{kFolderText});
    // The recorder is a local, so the global pointer is reset before it goes out of scope.
    TomewiseGlobals::setHelpDialogs(nullptr);
}
