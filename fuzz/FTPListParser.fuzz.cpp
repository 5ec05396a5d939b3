// The listing-line parser on arbitrary bytes, read as the Latin-1 and as the
// UTF-8 text a listing arrives as: it must never raise, crash or give a name
// that holds a line end, a record it calls a file, folder or link has a name
// that a local file may have, and a name past that limit is no entry.

#include "ftp/core/FTPListParser.h"
#include "ftp/core/FTPWire.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    auto check = [](const FTPParsedDirListLineClass& r) {
        if ((r.IsDir || r.IsFile || r.IsLink) && (r.NameTooLong || !ftp::fitsLocalName(r.Name)))
            std::abort();
        if (r.Name.contains(QLatin1Char('\n')) || r.Name.contains(QLatin1Char('\r')))
            std::abort();
        if ((r.IsDir || r.IsFile || r.IsLink) && r.Name.isEmpty())
            std::abort();
        if (r.IsLink && (r.IsDir || r.IsFile))
            std::abort();
    };
    for (const QString& text : {QString::fromLatin1(bytes), QString::fromUtf8(bytes)}) {
        check(ParseDirListLine(text));
        for (const QString& line : SplitListingLines(text))
            check(ParseDirListLine(line));
    }
    return 0;
}
