// The search highlighter on any search text (before the first NUL) and any
// page (after it): the marked page keeps every tag of the page in order, and
// each mark holds text only, so no search text can change the page's markup.

#include "help/engine/HelpSearch.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The page's tags in order, marks taken out; aborts on a mark holding markup.
QStringList tagsWithoutMarks(const QString& html, bool marked)
{
    using namespace help;
    QStringList tags;
    qsizetype i = 0;
    while (i < html.size()) {
        if (marked && QStringView(html).mid(i).startsWith(kHighlightOpen)) {
            const qsizetype close = html.indexOf(kHighlightClose, i + kHighlightOpen.size());
            if (close < 0)
                std::abort();
            const QString inside = html.mid(i + kHighlightOpen.size(), close - i - kHighlightOpen.size());
            if (inside.contains(u'<') || inside.contains(u'>'))
                std::abort();
            i = close + kHighlightClose.size();
            continue;
        }
        if (html[i] == u'<') {
            const qsizetype end = html.indexOf(u'>', i);
            if (end < 0)
                break;
            tags << html.mid(i, end - i + 1);
            i = end + 1;
            continue;
        }
        ++i;
    }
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
    if (tagsWithoutMarks(marked, true) != tagsWithoutMarks(page, false))
        std::abort();
    return 0;
}
