// The index file reader on any bytes: a list of topics or a message, and the
// type-ahead over whatever it listed.

#include "help/engine/HelpIndex.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const help::IndexFile index = help::readIndexXml(bytes);
    if (index.status != help::IndexFile::Status::Ok && (index.error.isEmpty() || !index.topics.isEmpty()))
        std::abort();
    QStringList names;
    for (int i = 0; i < index.topics.size(); ++i) {
        if (index.topics[i].position != QStringLiteral("helpindex/topic[%1]").arg(i + 1))
            std::abort();
        names << index.topics[i].name;
    }
    if (!names.isEmpty()) {
        if (help::typeAheadRow(names, QString()) != 0)
            std::abort();
        const int row = help::typeAheadRow(names, names.last());
        if (row < 0 || row >= names.size())
            std::abort();
    }
    return 0;
}
