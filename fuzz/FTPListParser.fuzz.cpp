// The listing-line parser on arbitrary bytes, read as the Latin-1 text a
// listing arrives as: it must never raise, crash or give a name that holds a
// line end, and a record it calls a file, folder or link has a name.

#include "ftp/core/FTPListParser.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    auto check = [](const FTPParsedDirListLineClass& r) {
        if (r.Name.contains(QLatin1Char('\n')) || r.Name.contains(QLatin1Char('\r')))
            std::abort();
        if ((r.IsDir || r.IsFile || r.IsLink) && r.Name.isEmpty())
            std::abort();
        if (r.IsLink && (r.IsDir || r.IsFile))
            std::abort();
    };
    check(ParseDirListLine(text));
    for (const QString& line : SplitListingLines(text))
        check(ParseDirListLine(line));
    return 0;
}
