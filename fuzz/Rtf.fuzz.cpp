// The RTF reader on any bytes: it never fails, whatever it is given.

#include "fuzz/support/FuzzSupport.h"
#include "platform/RtfReader.h"

#include <QTextDocument>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::ensureApplication();
    QTextDocument doc;
    platform::readRtf(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), doc);
    (void)doc.toPlainText();
    return 0;
}
