// Help books made to hurt: an index of a million topics, contents nested
// thousands deep, packed books whose folders share their items or whose
// zlib items unpack past their declared size. Each is refused or bounded at
// once, with one message, and what is sound in it still works.

#include "help/engine/HelpContents.h"
#include "help/engine/HelpIndex.h"
#include "help/engine/PackedHelpBook.h"
#include "help/engine/TomewiseEngine.h"

#include "tests/help/engine/PackedBookBytes.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <vector>

#include <zlib.h>

using namespace help;

namespace {

using testsupport::writeFile;

// The log lines written while it lives.
class LogLines {
public:
    LogLines()
    {
        s_lines = &m_lines;
        m_previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { *s_lines << text; });
    }
    ~LogLines()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    const QStringList& lines() const { return m_lines; }

private:
    static inline QStringList* s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

// A bound that only a hang or a walk per level misses, never a speed goal.
constexpr qint64 kHangMs = 20000;

// --- index --------------------------------------------------------------------

QByteArray indexOf(int topics, int nameWidth)
{
    QByteArray xml = "<helpindex>\n";
    xml.reserve(topics * (nameWidth + 40));
    for (int i = 0; i < topics; ++i)
        xml +=
            "<topic name=\"" + QByteArray::number(i).rightJustified(nameWidth, '0') + "\" source=\"pages/a.htm\"/>\n";
    return xml + "</helpindex>\n";
}

TEST(HostileIndex, IndexOverTheCapIsRefusedBeforeItIsRead)
{
    const QString folder = testsupport::freshFolder("hostile-index");
    // A million topics is far past the cap in any spelling: the shortest topic
    // element, "<topic/>", takes 8 bytes.
    ASSERT_LT(kMaxIndexBytes, 8 * 1000000);
    // Topics of 46 bytes each, then blanks up to the cap.
    const int atCapTopics = int(kMaxIndexBytes / 50);
    QByteArray atCap = indexOf(atCapTopics, 8);
    ASSERT_LE(atCap.size(), kMaxIndexBytes);
    atCap.insert(atCap.size() - 13, QByteArray(kMaxIndexBytes - atCap.size(), ' '));
    ASSERT_EQ(atCap.size(), kMaxIndexBytes);
    QByteArray overCap = atCap;
    overCap.insert(overCap.size() - 13, ' ');
    struct Case {
        const char* label;
        QByteArray xml;
        IndexFile::Status status;
        qsizetype topics;
    };
    const Case cases[] = {
        {"a million topics", indexOf(1000000, 7), IndexFile::Status::Invalid, 0},
        {"exactly at the cap", atCap, IndexFile::Status::Ok, atCapTopics},
        {"one byte over it", overCap, IndexFile::Status::Invalid, 0},
    };
    for (const Case& c : cases) {
        writeFile(folder + "/twindex.xml", c.xml);
        QElapsedTimer clock;
        clock.start();
        const IndexFile index = readIndexFile(folder);
        EXPECT_LT(clock.elapsed(), kHangMs) << c.label;
        EXPECT_EQ(index.status, c.status) << c.label;
        EXPECT_EQ(index.error, c.status == IndexFile::Status::Ok ? QString() : kIndexInvalidText) << c.label;
        EXPECT_EQ(index.topics.size(), c.topics) << c.label;
        // The same bound holds for an index already in memory.
        EXPECT_EQ(readIndexXml(c.xml).status, c.status) << c.label;
    }
    // A folder named like the index is no index.
    QFile::remove(folder + "/twindex.xml");
    QDir().mkdir(folder + "/twindex.xml");
    EXPECT_EQ(readIndexFile(folder).status, IndexFile::Status::Missing);
}

// What the type-ahead must answer, the slow way: the first row in file order.
int firstRowWalked(const QStringList& names, const QString& typed)
{
    for (int row = 0; row < names.size(); ++row) {
        if (names[row].startsWith(typed, Qt::CaseInsensitive))
            return row;
    }
    return -1;
}

TEST(HostileIndex, TypeAheadSearchesTheSortedNamesAndKeepsFileOrderOnTies)
{
    // Not sorted, with names that tie once letter case is set aside, names
    // that are prefixes of others, and non-ASCII letters.
    const QStringList names{"beta", "Alpha", "alpha", "ALPHABET", "", "Äpfel", "äPFEL", "al", "Zulu", "alp", "beta"};
    const IndexTypeAhead typeAhead(names);
    const char* typed[] = {"",  "a",  "A",  "al", "alp", "alph", "alphab", "alphabets", "b", "beta",
                           "z", "zz", "äp", "ÄP", "Ä",   "x",    "BETA",   "alpha",     "0", "\xff"};
    for (const char* t : typed) {
        const QString text = QString::fromUtf8(t);
        EXPECT_EQ(typeAhead.row(text), firstRowWalked(names, text)) << t;
    }
    EXPECT_EQ(typeAhead.row("alpha"), 1);  // "Alpha" comes before "alpha" and "ALPHABET" in the file
    EXPECT_EQ(typeAhead.row("beta"), 0);
    EXPECT_EQ(IndexTypeAhead().row(""), -1);
    EXPECT_EQ(IndexTypeAhead().row("a"), -1);

    // A large list in reverse order with every name given twice: each answer
    // is still the first of the file.
    QStringList many;
    for (int i = 99999; i >= 0; --i)
        many << QString::number(i) << QString::number(i);
    const IndexTypeAhead large(many);
    for (const char* t : {"", "1", "12", "123", "1234", "12345", "99999", "0", "100000", "5000", "x"})
        EXPECT_EQ(large.row(t), firstRowWalked(many, t)) << t;
}

// --- contents -----------------------------------------------------------------

// Chapters nested depth deep, each holding a page beside the next chapter.
QByteArray nestedContents(int depth)
{
    QByteArray xml = "<helpbook>";
    for (int i = 1; i <= depth; ++i)
        xml += "<chapter name=\"C" + QByteArray::number(i) + "\"><page name=\"P" + QByteArray::number(i) +
               "\" source=\"pages/p" + QByteArray::number(i) + ".htm\"/>";
    for (int i = 0; i < depth; ++i)
        xml += "</chapter>";
    return xml + "</helpbook>";
}

// The deepest level listed, walking every chapter without recursion.
int deepestListed(const HelpContents& toc)
{
    struct Pending {
        HelpContents::Entry entry;
        int level;
    };
    std::vector<Pending> pending;
    for (const HelpContents::Entry& e : toc.topLevel())
        pending.push_back({e, 1});
    int deepest = 0;
    while (!pending.empty()) {
        const Pending p = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, p.level);
        if (p.entry.chapter) {
            for (const HelpContents::Entry& c : toc.children(p.entry.node, p.entry.positionPath))
                pending.push_back({c, p.level + 1});
        }
    }
    return deepest;
}

TEST(HostileContents, ContentsAreListedSixtyFourLevelsDeepWithOneLogLine)
{
    struct Case {
        int depth;
        int listed;
        int logLines;
    };
    const Case cases[] = {{3, 4, 0}, {63, 64, 0}, {64, 64, 1}, {10000, 64, 1}, {100000, 64, 1}};
    for (const Case& c : cases) {
        LogLines log;
        QElapsedTimer clock;
        clock.start();
        HelpContents toc;
        ASSERT_EQ(toc.loadText(nestedContents(c.depth)), HelpContents::Load::Ok) << c.depth;
        EXPECT_EQ(deepestListed(toc), c.listed) << c.depth;
        // A page is revealed down to the deepest listed level, and no deeper.
        const QStringList deepestPage = toc.revealPath(QString("pages/p%1.htm").arg(std::min(c.depth, 63)));
        EXPECT_EQ(deepestPage.size(), std::min(c.depth, 63) + 1) << c.depth;
        EXPECT_EQ(deepestPage.last(), QString("P%1").arg(std::min(c.depth, 63))) << c.depth;
        if (c.depth >= 64) {
            EXPECT_TRUE(toc.revealPath("pages/p64.htm").isEmpty()) << c.depth;
        }
        EXPECT_LT(clock.elapsed(), kHangMs) << c.depth;
        EXPECT_EQ(log.lines().size(), c.logLines) << c.depth << " " << log.lines().join('\n').toStdString();
        if (c.logLines > 0) {
            EXPECT_TRUE(log.lines().first().contains("64")) << log.lines().first().toStdString();
        }
    }
}

// --- packed book --------------------------------------------------------------

using helptest::be16;
using helptest::be32;

// One item of a book written field by field: a folder's run of children is
// given as it stands in the file, so that runs may overlap.
struct RawItem {
    QString name;
    quint16 flags;  // 0x01 zlib, 0x02 folder
    quint32 count = 0, first = 0;
    QByteArray stored = {};  // a file's bytes as stored
    int sharesWith = -1;     // >= 0: the file's bytes are those of that earlier item
};

QByteArray rawBook(const QList<RawItem>& items)
{
    QByteArray names, data, tree;
    QList<quint32> dataOf;
    for (const RawItem& item : items) {
        const quint32 nameAt = quint32(names.size());
        names += be16(quint16(item.name.size())) + be32(0);
        for (QChar c : item.name)
            names += be16(c.unicode());
        tree += be32(nameAt) + be16(item.flags);
        if (item.flags & 0x02) {
            tree += be32(item.count) + be32(item.first);
        } else if (item.sharesWith >= 0) {
            tree += be16(0) + be16(1) + be32(dataOf[item.sharesWith]);
        } else {
            tree += be16(0) + be16(1) + be32(quint32(data.size()));
            data += be32(quint32(item.stored.size())) + item.stored;
        }
        dataOf.append(item.sharesWith >= 0 ? dataOf[item.sharesWith] : quint32(data.size() - item.stored.size() - 4));
        tree += QByteArray(8, 0);
    }
    const quint32 dataAt = 20, namesAt = dataAt + quint32(data.size()), treeAt = namesAt + quint32(names.size());
    return "qres" + be32(2) + be32(treeAt) + be32(dataAt) + be32(namesAt) + data + names + tree;
}

// A zlib item as the resource compiler stores it: the size it declares, then the stream.
QByteArray zlibItem(quint32 declared, const QByteArray& plain)
{
    uLongf length = compressBound(uLong(plain.size()));
    QByteArray stream(qsizetype(length), 0);
    compress2(reinterpret_cast<Bytef*>(stream.data()), &length, reinterpret_cast<const Bytef*>(plain.constData()),
              uLong(plain.size()), 9);
    stream.resize(qsizetype(length));
    return be32(declared) + stream;
}

qint64 countItems(const QList<Item>& items)
{
    qint64 n = items.size();
    for (const Item& item : items)
        n += countItems(item.children);
    return n;
}

class RecordingDialogs : public TomewiseGlobals::HelpDialogs {
public:
    void caution(const QString&, const QString& explanation) override { explanations << explanation; }
    QStringList explanations;
};

TEST(HostilePackedBook, EachItemIsBuiltOnceAndABookGivesOneMessage)
{
    // Every one of 1,500 folders claims all 1,500 folders as its children:
    // 45 KB that would build over two million items.
    QList<RawItem> shared{{"", 0x02, 1500, 1}};
    for (int i = 0; i < 1500; ++i)
        shared.append({"d", 0x02, 1500, 1});
    const QByteArray sharedBook = rawBook(shared);
    ASSERT_LT(sharedBook.size(), 46 * 1024);

    // 20,000 items share one stream that unpacks 4 MB and then goes one byte
    // past its declared size: 80 GB of unpacking if each were tried.
    QList<RawItem> sharing{{"", 0x02, 20000, 1},
                           {"x.htm", 0x01, 0, 0, zlibItem((4 << 20) - 1, QByteArray(4 << 20, 'x'))}};
    for (int i = 1; i < 20000; ++i)
        sharing.append({"x.htm", 0x01, 0, 0, {}, 1});

    const QByteArray page = QByteArray(5000, 'p');
    struct Case {
        const char* label;
        QByteArray bytes;
        qint64 itemsAtMost;
        QStringList files;  // what the extraction folder holds afterwards
        QString error;      // the one message
    };
    const Case cases[] = {
        {"every folder claims every item", sharedBook, 1500, {}, kFolderText},
        {"a folder claims its parent's run",
         rawBook({{"", 0x02, 2, 1}, {"a", 0x02, 2, 1}, {"b.htm", 0, 0, 0, "B"}}),
         2,
         {"b.htm"},
         kFolderText},
        {"a run that starts inside another",
         rawBook({{"", 0x02, 2, 1}, {"a", 0x02, 1, 2}, {"b", 0x02, 1, 3}, {"c.htm", 0, 0, 0, "C"}}),
         3,
         {"b/", "b/c.htm"},
         kFolderText},
        {"zlib unpacking to its declared size",
         rawBook({{"", 0x02, 1, 1}, {"z.htm", 0x01, 0, 0, zlibItem(5000, page)}}),
         1,
         {"z.htm"},
         {}},
        {"zlib bomb: 16 MB declared as 100 bytes",
         rawBook({{"", 0x02, 2, 1},
                  {"bomb.htm", 0x01, 0, 0, zlibItem(100, QByteArray(16 << 20, 0))},
                  {"ok.htm", 0, 0, 0, "OK"}}),
         2,
         {"ok.htm"},
         kCopyText},
        {"zlib one byte past its declared size",
         rawBook({{"", 0x02, 1, 1}, {"z.htm", 0x01, 0, 0, zlibItem(4999, page)}}),
         1,
         {},
         kCopyText},
        {"20,000 items share one overlong stream", rawBook(sharing), 20000, {}, kCopyText},
        {"zlib stream cut short",
         rawBook({{"", 0x02, 1, 1}, {"z.htm", 0x01, 0, 0, zlibItem(5000, page).left(20)}}),
         1,
         {},
         kCopyText},
    };
    const QString work = testsupport::freshFolder("hostile-packed");
    for (const Case& c : cases) {
        QElapsedTimer clock;
        clock.start();
        const Tree tree = readBook(c.bytes);
        ASSERT_TRUE(tree.opened) << c.label;
        EXPECT_LE(countItems(tree.items), c.itemsAtMost) << c.label;

        writeFile(work + "/TomewiseGuide.vv", c.bytes);
        RecordingDialogs dialogs;
        TomewiseGlobals::setHelpDialogs(&dialogs);
        LogLines log;
        TomewiseEngine engine;
        engine.VVInitialize(work + "/TomewiseGuide.vv");
        TomewiseGlobals::setHelpDialogs(nullptr);
        EXPECT_LT(clock.elapsed(), kHangMs) << c.label;
        ASSERT_FALSE(engine.HelpFolder.isEmpty()) << c.label;
        QStringList files;
        QDirIterator it(engine.HelpFolder, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files << QDir(engine.HelpFolder).relativeFilePath(path) + (QFileInfo(path).isDir() ? "/" : "");
        }
        files.sort();
        EXPECT_EQ(files, c.files) << c.label;
        EXPECT_EQ(dialogs.explanations, c.error.isEmpty() ? QStringList() : QStringList{c.error}) << c.label;
        EXPECT_EQ(log.lines().size(), c.error.isEmpty() ? 0 : 1) << c.label;
    }
}

}  // namespace
