// The packed help book reader on any bytes: it ends, reads nothing outside
// the bytes, gives every item it could read whole, and builds no more items
// than the bytes hold (each item belongs to one folder).

#include "help/engine/PackedHelpBook.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

qint64 walk(const QList<help::Item>& items, int depth, qint64* count)
{
    if (depth > 64)
        std::abort();
    qint64 bytes = 0;
    for (const help::Item& item : items) {
        ++*count;
        if (!item.isFolder && !item.children.isEmpty())
            std::abort();
        (void)help::isPlainName(item.name);
        bytes += item.contents.size() + walk(item.children, depth + 1, count);
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const help::Tree tree = help::readBook(bytes);
    if (!tree.opened && !tree.items.isEmpty())
        std::abort();
    qint64 count = 0;
    if (walk(tree.items, 0, &count) > (qint64(64) << 20))
        std::abort();
    // An item takes at least 14 bytes of the tree.
    if (count > qint64(size) / 14)
        std::abort();
    return 0;
}
