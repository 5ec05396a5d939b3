#include "help/engine/HelpIndex.h"

#include <pugixml.hpp>

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace help {

namespace {

IndexFile invalidIndex()
{
    IndexFile index;
    index.status = IndexFile::Status::Invalid;
    index.error = kIndexInvalidText;
    return index;
}

}  // namespace

IndexFile readIndexXml(const QByteArray& xml)
{
    if (xml.size() > kMaxIndexBytes)
        return invalidIndex();
    IndexFile index;
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.constData(), size_t(xml.size())))
        return invalidIndex();
    int n = 0;
    for (const pugi::xml_node& node : doc.document_element().children()) {
        if (node.type() != pugi::node_element || QString::fromUtf8(node.name()).compare(u"topic", Qt::CaseInsensitive))
            continue;
        ++n;
        index.topics.append({QString::fromUtf8(node.attribute("name").value()),
                             QStringLiteral("helpindex/topic[%1]").arg(n), QStringLiteral("topic"),
                             QString::fromUtf8(node.attribute("source").value())});
    }
    return index;
}

IndexFile readIndexFile(const QString& helpFolder)
{
    QFile file(helpFolder + u'/' + kIndexFileName);
    if (helpFolder.isEmpty() || !QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) {
        IndexFile index;
        index.status = IndexFile::Status::Missing;
        index.error = kIndexMissingText;
        return index;
    }
    // An oversized file is refused before it is read, and no more than the
    // cap is ever read (one byte past it shows a file that grew meanwhile).
    if (file.size() > kMaxIndexBytes)
        return invalidIndex();
    return readIndexXml(file.read(kMaxIndexBytes + 1));
}

IndexTypeAhead::IndexTypeAhead(const QStringList& names)
{
    const int n = int(names.size());
    m_keys.reserve(size_t(n));
    for (int row = 0; row < n; ++row)
        m_keys.push_back({names[row].toCaseFolded(), row});
    std::sort(m_keys.begin(), m_keys.end(),
              [](const Key& a, const Key& b) { return a.folded != b.folded ? a.folded < b.folded : a.row < b.row; });
    // Leaves at [n, 2n); each inner node holds the smaller of its two children.
    m_least.resize(size_t(2 * n));
    for (int i = 0; i < n; ++i)
        m_least[size_t(n + i)] = m_keys[size_t(i)].row;
    for (int i = n - 1; i > 0; --i)
        m_least[size_t(i)] = std::min(m_least[size_t(2 * i)], m_least[size_t(2 * i + 1)]);
}

int IndexTypeAhead::row(const QString& typed) const
{
    // Names beginning with the text sit together in the sorted keys, from
    // the first key not below it; of those, the row first in the file wins.
    const QString folded = typed.toCaseFolded();
    const auto first = std::lower_bound(m_keys.begin(), m_keys.end(), folded,
                                        [](const Key& k, const QString& t) { return k.folded < t; });
    const auto last =
        std::partition_point(first, m_keys.end(), [&](const Key& k) { return k.folded.startsWith(folded); });
    if (first == last)
        return -1;
    const size_t n = m_keys.size();
    int least = first->row;
    for (size_t lo = size_t(first - m_keys.begin()) + n, hi = size_t(last - m_keys.begin()) + n; lo < hi;
         lo /= 2, hi /= 2) {
        if (lo & 1)
            least = std::min(least, m_least[lo++]);
        if (hi & 1)
            least = std::min(least, m_least[--hi]);
    }
    return least;
}

int typeAheadRow(const QStringList& names, const QString& typed) { return IndexTypeAhead(names).row(typed); }

}  // namespace help
