#include "help/engine/PackedHelpBook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QtEndian>

#include <zlib.h>

namespace help {

namespace {

// Bounds that no help book comes near; they keep a hostile file from
// filling the disk or the memory, or from walking a tree without end.
constexpr qint64 kMaxBookBytes = qint64(64) << 20;
constexpr int kMaxDepth = 32;
constexpr int kMaxItems = 100000;
// A sound book reads each stored byte once and unpacks at most kMaxBookBytes.
constexpr qint64 kMaxWorkBytes = 3 * kMaxBookBytes;

// Item flags of the resource format.
constexpr quint16 kCompressedZlib = 0x01;
constexpr quint16 kFolder = 0x02;
constexpr quint16 kCompressedZstd = 0x04;

class Reader {
public:
    explicit Reader(const QByteArray& bytes) : m_bytes(bytes), m_size(bytes.size()) {}

    Tree read()
    {
        Tree tree;
        // Magic "qres", then the format version and the three section offsets.
        if (m_size < 20 || !m_bytes.startsWith("qres"))
            return tree;
        quint32 version = 0, treeAt = 0, dataAt = 0, namesAt = 0;
        u32(4, &version);
        u32(8, &treeAt);
        u32(12, &dataAt);
        u32(16, &namesAt);
        if (version < 1 || version > 3 || treeAt >= m_size || dataAt >= m_size || namesAt >= m_size)
            return tree;
        m_tree = treeAt;
        m_data = dataAt;
        m_names = namesAt;
        // Version 2 added each item's time of change.
        m_nodeSize = version >= 2 ? 22 : 14;
        Item root;
        readNode(0, 0, &root);
        if (!root.sound || !root.isFolder)
            return tree;
        tree.opened = true;
        tree.items = root.children;
        return tree;
    }

private:
    bool u16(qint64 at, quint16* v) const
    {
        if (at < 0 || at + 2 > m_size)
            return false;
        *v = qFromBigEndian<quint16>(m_bytes.constData() + at);
        return true;
    }
    bool u32(qint64 at, quint32* v) const
    {
        if (at < 0 || at + 4 > m_size)
            return false;
        *v = qFromBigEndian<quint32>(m_bytes.constData() + at);
        return true;
    }

    bool readName(quint32 offset, QString* name) const
    {
        const qint64 at = m_names + qint64(offset);
        quint16 length = 0;
        if (!u16(at, &length) || at + 6 + qint64(length) * 2 > m_size)
            return false;
        name->resize(length);
        for (int i = 0; i < length; ++i)
            (*name)[i] = QChar(qFromBigEndian<quint16>(m_bytes.constData() + at + 6 + i * 2));
        return true;
    }

    bool readContents(quint32 offset, quint16 flags, QByteArray* contents)
    {
        const qint64 at = m_data + qint64(offset);
        quint32 length = 0;
        if (!u32(at, &length) || at + 4 + qint64(length) > m_size)
            return false;
        if (flags & kCompressedZstd)
            return false;  // not a method this reader knows
        const char* stored = m_bytes.constData() + at + 4;
        // zlib data is preceded by the size it unpacks to.
        quint32 declared = 0;
        if ((flags & kCompressedZlib) && (length < 4 || !u32(at + 4, &declared)))
            return false;
        // Items may share their bytes, so every item read, whole or not, is
        // charged what it reads and what it unpacks: a hostile book runs out
        // of work long before it runs out of items.
        const qint64 size = flags & kCompressedZlib ? qint64(declared) : qint64(length);
        const qint64 cost = qint64(length) + declared;
        if (size > m_budget || cost > m_work)
            return false;
        m_work -= cost;
        if (flags & kCompressedZlib) {
            if (!inflateExactly(stored + 4, length - 4, declared, contents))
                return false;
        } else {
            *contents = QByteArray(stored, qsizetype(length));
        }
        m_budget -= contents->size();
        return true;
    }

    // The stream must end exactly at the size it declared: one that would
    // unpack further is refused without taking more memory than it declared.
    static bool inflateExactly(const char* stream, quint32 length, quint32 declared, QByteArray* contents)
    {
        contents->resize(qsizetype(declared));
        z_stream z{};
        if (inflateInit(&z) != Z_OK)
            return false;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream));
        z.avail_in = uInt(length);
        // One spare byte shows a stream that goes on past its declared size.
        char spare = 0;
        z.next_out = declared ? reinterpret_cast<Bytef*>(contents->data()) : reinterpret_cast<Bytef*>(&spare);
        z.avail_out = declared ? uInt(declared) : 1;
        int r = inflate(&z, Z_FINISH);
        if (r != Z_STREAM_END && z.avail_out == 0 && declared) {
            z.next_out = reinterpret_cast<Bytef*>(&spare);
            z.avail_out = 1;
            r = inflate(&z, Z_FINISH);
        }
        const bool exact = r == Z_STREAM_END && z.total_out == declared;
        inflateEnd(&z);
        if (!exact)
            contents->clear();
        return exact;
    }

    // A folder claims the run of items [first, first + count). Sound books
    // give each item to one folder; a run that overlaps one already claimed
    // (or the root) is refused, so every item is built at most once and the
    // items built stay within what the file holds.
    bool claim(quint32 first, quint32 count)
    {
        if (count == 0)
            return true;
        const quint64 end = quint64(first) + count;
        auto next = m_claimed.upperBound(first);
        if (next != m_claimed.end() && next.key() < end)
            return false;
        if (next != m_claimed.begin() && std::prev(next).value() > first)
            return false;
        m_claimed.insert(first, end);
        return true;
    }

    void readNode(quint32 index, int depth, Item* item)
    {
        item->sound = false;
        if (depth > kMaxDepth || ++m_items > kMaxItems)
            return;
        const qint64 at = m_tree + qint64(index) * m_nodeSize;
        if (at + m_nodeSize > m_size)
            return;
        quint32 nameOffset = 0;
        quint16 flags = 0;
        u32(at, &nameOffset);
        u16(at + 4, &flags);
        if (index != 0 && !readName(nameOffset, &item->name))
            return;
        if (flags & kFolder) {
            item->isFolder = true;
            quint32 count = 0, first = 0;
            u32(at + 6, &count);
            u32(at + 10, &first);
            if (m_tree + (qint64(first) + count) * m_nodeSize > m_size || !claim(first, count))
                return;
            item->sound = true;
            for (quint32 i = 0; i < count; ++i) {
                Item child;
                readNode(first + i, depth + 1, &child);
                item->children.append(child);
            }
            return;
        }
        quint32 dataOffset = 0;
        u32(at + 10, &dataOffset);
        item->sound = readContents(dataOffset, flags, &item->contents);
    }

    const QByteArray& m_bytes;
    const qint64 m_size;
    qint64 m_tree = 0;
    qint64 m_data = 0;
    qint64 m_names = 0;
    int m_nodeSize = 22;
    int m_items = 0;
    qint64 m_budget = kMaxBookBytes;           // what the items read whole may hold together
    qint64 m_work = kMaxWorkBytes;             // what all items may read and unpack, whole or not
    QMap<quint32, quint64> m_claimed{{0, 1}};  // first item -> one past the last; the root is nobody's child
};

}  // namespace

Tree readBook(const QByteArray& bytes) { return Reader(bytes).read(); }

bool isPlainName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

PackedHelpBook::PackedHelpBook() = default;
PackedHelpBook::~PackedHelpBook() = default;

QString PackedHelpBook::folder() const { return m_dir ? m_dir->path() : QString(); }

QString PackedHelpBook::extract(const QString& path)
{
    m_error.clear();
    m_failures = 0;
    // A new folder with a name nobody can guess, open to this user alone;
    // never one that already exists with somebody's contents in it.
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qm27dt-help-XXXXXX"));
    QFile file(path);
    Tree tree;
    if (m_dir->isValid() && QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly) && file.size() <= kMaxBookBytes)
        tree = readBook(file.readAll());
    if (!tree.opened) {
        fail(kFolderText);
        m_dir.reset();
    } else {
        for (const Item& item : tree.items)
            extractItem(item, m_dir->path() + u'/' + item.name);
    }
    if (!m_dir)
        qWarning("Packed help book %s: not a book that can be opened", qPrintable(path));
    else if (m_failures > 0)
        qWarning("Packed help book %s: %d item(s) could not be copied", qPrintable(path), m_failures);
    return folder();
}

void PackedHelpBook::fail(const QString& text)
{
    // A hostile book can fail on every item: the user hears of it once.
    if (m_error.isEmpty())
        m_error = text;
    ++m_failures;
}

void PackedHelpBook::extractItem(const Item& item, const QString& target)
{
    if (!item.sound || !isPlainName(item.name)) {
        fail(item.isFolder ? kFolderText : kCopyText);
        return;
    }
    if (item.isFolder) {
        // mkdir fails on a name met twice: the second item is not merged into the first.
        if (!QDir().mkdir(target)) {
            fail(kFolderText);
            return;
        }
        for (const Item& child : item.children)
            extractItem(child, target + u'/' + child.name);
        return;
    }
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) || out.write(item.contents) != item.contents.size() ||
        !out.flush()) {
        if (out.isOpen())
            out.remove();
        fail(kCopyText);
    }
}

}  // namespace help
