// The help page measure against Qt itself on any page: raw text (an input
// that starts with an even byte) or pieces of markup picked byte by byte (an
// odd one). Whatever the measure lets the view show, QTextDocument builds no
// more frames, no deeper frames, and no more tables, lists or paragraphs than
// the measure counted.

#include "help/viewer/PageMeasure.h"

#include "fuzz/support/FuzzSupport.h"
#include "tests/help/viewer/PageMeasureShape.h"

#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::ensureApplication();
    if (size == 0 || size > 8192)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const QString page = (data[0] & 1) ? pagemeasuretest::pageOfPieces(rest) : QString::fromUtf8(rest);
    const help::PageMeasure m = help::measurePage(page);
    if (!m.notQuick.isEmpty())
        return 0;
    QTextDocument doc;
    doc.setHtml(page);
    if (!pagemeasuretest::shortfall(m, pagemeasuretest::shapeOf(doc)).isEmpty())
        std::abort();
    return 0;
}
