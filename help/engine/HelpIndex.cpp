#include "help/engine/HelpIndex.h"

#include <pugixml.hpp>

#include <QFile>

namespace help {

IndexFile readIndexXml(const QByteArray& xml)
{
    IndexFile index;
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.constData(), size_t(xml.size()))) {
        index.status = IndexFile::Status::Invalid;
        index.error = kIndexInvalidText;
        return index;
    }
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
    if (helpFolder.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        IndexFile index;
        index.status = IndexFile::Status::Missing;
        index.error = kIndexMissingText;
        return index;
    }
    return readIndexXml(file.readAll());
}

int typeAheadRow(const QStringList& names, const QString& typed)
{
    for (int row = 0; row < names.size(); ++row) {
        if (names[row].startsWith(typed, Qt::CaseInsensitive))
            return row;
    }
    return -1;
}

}  // namespace help
