#include "help/engine/PackedHelpBook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>

namespace help {

namespace {

// Bounds that no help book comes near; they keep a hostile file from
// filling the disk or the memory, or from walking a tree without end.
constexpr qint64 kMaxBookBytes = qint64(64) << 20;
constexpr int kMaxDepth = 32;
constexpr int kMaxItems = 100000;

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
        const QByteArray stored = m_bytes.mid(at + 4, length);
        if (flags & kCompressedZstd)
            return false;  // not a method this reader knows
        if (flags & kCompressedZlib) {
            // zlib data is preceded by the size it unpacks to; checked before unpacking.
            if (stored.size() < 4 || qFromBigEndian<quint32>(stored.constData()) > m_budget)
                return false;
            *contents = qUncompress(stored);
            if (contents->isEmpty() && qFromBigEndian<quint32>(stored.constData()) != 0)
                return false;
        } else {
            *contents = stored;
        }
        if (contents->size() > m_budget)
            return false;
        m_budget -= contents->size();
        return true;
    }

    void readNode(quint32 index, int depth, Item* item)
    {
        item->sound = false;
        // A sound tree names every item once; a second visit is a loop or a shared item.
        if (depth > kMaxDepth || ++m_items > kMaxItems || m_visited.contains(index))
            return;
        m_visited.insert(index);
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
            if (m_tree + (qint64(first) + count) * m_nodeSize > m_size)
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
    qint64 m_budget = kMaxBookBytes;
    QSet<quint32> m_visited;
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
    m_errors.clear();
    // A new folder with a name nobody can guess, open to this user alone;
    // never one that already exists with somebody's contents in it.
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qm27dt-help-XXXXXX"));
    QFile file(path);
    Tree tree;
    if (m_dir->isValid() && QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly) && file.size() <= kMaxBookBytes)
        tree = readBook(file.readAll());
    if (!tree.opened) {
        m_errors << kFolderText;
        m_dir.reset();
        return {};
    }
    for (const Item& item : tree.items)
        extractItem(item, m_dir->path() + u'/' + item.name);
    return m_dir->path();
}

void PackedHelpBook::extractItem(const Item& item, const QString& target)
{
    if (!item.sound || !isPlainName(item.name)) {
        m_errors << (item.isFolder ? kFolderText : kCopyText);
        return;
    }
    if (item.isFolder) {
        // mkdir fails on a name met twice: the second item is not merged into the first.
        if (!QDir().mkdir(target)) {
            m_errors << kFolderText;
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
        m_errors << kCopyText;
    }
}

}  // namespace help
