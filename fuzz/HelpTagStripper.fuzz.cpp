// The search's tag stripper and reference table on any page: a tag becomes one
// blank and a reference one character, so the text never grows; and the quick
// test on the page's bytes answers as a search of the stripped text does.

#include "help/engine/HelpSearch.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString printableAscii(const QString& s)
{
    QString out;
    for (const QChar c : s) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            out += c;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString page = QString::fromUtf8(bytes);
    const QString text = help::StripHTML(page);
    if (text.size() > page.size())
        std::abort();
    const QString probes[] = {
        text.mid(text.size() / 3, 5),
        printableAscii(text.mid(text.size() / 2, 6)),
        printableAscii(QString::fromLatin1(bytes.mid(bytes.size() / 2, 4))),
    };
    for (const QString& probe : probes) {
        if (help::pageHolds(bytes, probe) != text.contains(probe, Qt::CaseInsensitive))
            std::abort();
    }
    return 0;
}
