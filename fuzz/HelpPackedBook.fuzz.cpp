// The packed help book reader on any bytes: it ends, reads nothing outside
// the bytes, and gives every item it could read whole.

#include "help/engine/PackedHelpBook.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

qint64 walk(const QList<help::Item>& items, int depth)
{
    if (depth > 64)
        std::abort();
    qint64 bytes = 0;
    for (const help::Item& item : items) {
        if (!item.isFolder && !item.children.isEmpty())
            std::abort();
        (void)help::isPlainName(item.name);
        bytes += item.contents.size() + walk(item.children, depth + 1);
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
    if (walk(tree.items, 0) > (qint64(64) << 20))
        std::abort();
    return 0;
}
