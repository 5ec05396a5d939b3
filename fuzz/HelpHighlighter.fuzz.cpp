// The search highlighter on any search text (before the first NUL) and any
// page (after it): read as Qt's HTML reader reads it (HtmlTokens.h), the
// marked page holds every tag of the page in order, and each mark is its
// start tag, text and end tag, so no search text can change the page's
// markup and no mark lands inside what Qt reads as a tag.

#include "help/engine/HtmlTokens.h"
#include "help/engine/SearchHighlight.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The page's tags in order as Qt reads them, marks taken out; aborts on a
// mark that does not hold text alone.
QStringList tagsWithoutMarks(const QString& html)
{
    using namespace help;
    QStringList tags;
    HtmlTokenizer tokens(html);
    HtmlToken token;
    enum { Outside, Opened, HoldsText } mark = Outside;
    while (tokens.next(token)) {
        const QStringView source = QStringView(html).mid(token.begin, token.end - token.begin);
        if (mark == Opened) {
            if (token.kind != HtmlToken::Kind::Text)
                std::abort();
            mark = HoldsText;
            continue;
        }
        if (mark == HoldsText) {
            if (source != kHighlightClose)
                std::abort();
            mark = Outside;
            continue;
        }
        if (source == kHighlightOpen) {
            mark = Opened;
            continue;
        }
        if (token.kind != HtmlToken::Kind::Text)
            tags << source.toString();
    }
    if (mark != Outside)
        std::abort();
    return tags;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = bytes.indexOf('\0');
    const QString text = QString::fromUtf8(split < 0 ? bytes : bytes.left(split));
    const QString page = split < 0 ? QString() : QString::fromUtf8(bytes.mid(split + 1));
    // A page that already holds the mark's own text cannot be told apart from a mark.
    if (page.contains(help::kHighlightOpen) || page.contains(help::kHighlightClose))
        return 0;
    const QString marked = help::highlightPage(text, page);
    if (text.isEmpty()) {
        if (!marked.isEmpty())
            std::abort();
        return 0;
    }
    if (tagsWithoutMarks(marked) != tagsWithoutMarks(page))
        std::abort();
    return 0;
}
