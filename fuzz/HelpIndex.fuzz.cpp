// The index file reader on any bytes: a list of topics or a message, and the
// type-ahead over whatever it listed, which finds what a walk of the rows in
// file order finds.

#include "help/engine/HelpIndex.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

int walked(const QStringList& names, const QString& typed)
{
    for (int row = 0; row < names.size(); ++row) {
        if (names[row].startsWith(typed, Qt::CaseInsensitive))
            return row;
    }
    return -1;
}

}  // namespace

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
        const help::IndexTypeAhead typeAhead(names);
        if (typeAhead.row(QString()) != 0)
            std::abort();
        const int row = typeAhead.row(names.last());
        if (row < 0 || row >= names.size())
            std::abort();
        // Every prefix of a few names, in both letter cases, and a name one longer.
        for (int i = 0; i < std::min<int>(int(names.size()), 8); ++i) {
            const QString& name = names[i * int(names.size()) / std::min<int>(int(names.size()), 8)];
            for (int k = 0; k <= std::min<int>(int(name.size()), 12); ++k) {
                for (const QString& typed : {name.left(k), name.left(k).toUpper(), name.left(k) + QChar(u'~')}) {
                    if (typeAhead.row(typed) != walked(names, typed))
                        std::abort();
                }
            }
        }
    }
    return 0;
}
