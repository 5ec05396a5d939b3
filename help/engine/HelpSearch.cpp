#include "help/engine/HelpSearch.h"

#include "help/engine/PageReader.h"

#include <pugixml.hpp>

#include <QHash>
#include <QPair>

#include <vector>

namespace help {

namespace {

QString attribute(const pugi::xml_node& node, const char* name)
{
    return QString::fromUtf8(node.attribute(name).value());
}

// The part of a page read first: most pages that hold a common word show
// it there, and the rest of such a page is never read.
constexpr size_t kFirstPart = 4096;

// What one search found in each page file, by the file, not by its name:
// contents may name one page many times, and in many spellings.
using Judged = QHash<QPair<quint64, quint64>, bool>;

// bytesRead grows by the bytes read of the page.
bool searchPage(PageReader& reader, const PageMatcher& matcher, const QString& source, std::vector<char>& scratch,
                Judged& judged, qint64& bytesRead)
{
    if (!reader.open(source))
        return false;
    const QPair<quint64, quint64> file(reader.identity().device, reader.identity().inode);
    if (const auto known = judged.constFind(file); known != judged.cend())
        return *known;
    bool holds = false;
    if (reader.fill(kFirstPart)) {
        holds = (!reader.atEnd() && matcher.partHolds(reader.bytes(), reader.got(), scratch)) ||
                (reader.fillAll() && matcher.holds(reader.bytes(), reader.got(), scratch));
    }
    bytesRead += reader.got();
    judged.insert(file, holds);
    return holds;
}

}  // namespace

QString searchStoppedText(qint64 bytesRead, bool found)
{
    const qint64 mb = bytesRead / (1024 * 1024);
    // Short enough for the status line.
    if (!found)
        return QStringLiteral("No matches in the pages searched; the search stopped after %1 MB.").arg(mb);
    return QStringLiteral("The search stopped after %1 MB; some pages were not searched.").arg(mb);
}

SearchRequest classifySearchText(const QString& text)
{
    if (text.isEmpty() || text == u" " || text == u"  ")
        return SearchRequest::Blank;
    if (text.compare(kCreditsPhrase, Qt::CaseInsensitive) == 0)
        return SearchRequest::Credits;
    return SearchRequest::Search;
}

bool SearchPage(const QString& helpFolder, const QString& text, const QString& source)
{
    PageReader reader(helpFolder);
    std::vector<char> scratch;
    Judged judged;
    qint64 bytesRead = 0;
    return searchPage(reader, PageMatcher(text), source, scratch, judged, bytesRead);
}

SearchOutcome SearchTOC(const pugi::xml_document* toc, const QString& helpFolder, const QString& text, bool fullText)
{
    SearchOutcome outcome;
    if (toc == nullptr) {
        outcome.error = kTocMissingText;
        return outcome;
    }
    PageReader reader(helpFolder);
    const PageMatcher matcher(text);
    std::vector<char> scratch;
    const pugi::xpath_node_set pages = toc->select_nodes("//page");
    Judged judged;
    judged.reserve(qsizetype(pages.size()));
    for (const pugi::xpath_node& found : pages) {
        const pugi::xml_node page = found.node();
        const QString name = attribute(page, "name");
        const QString source = attribute(page, "source");
        bool hit = name.contains(text, Qt::CaseInsensitive) ||
                   attribute(page, "key").contains(text, Qt::CaseInsensitive) ||
                   attribute(page, "desc").contains(text, Qt::CaseInsensitive);
        // Past the budget the names are still searched, the pages no more.
        if (!hit && fullText && outcome.bytesRead >= kMaxSearchBytes)
            outcome.stopped = true;
        else if (!hit && fullText)
            hit = searchPage(reader, matcher, source, scratch, judged, outcome.bytesRead);
        if (hit)
            outcome.hits.append({name, source, text});
    }
    return outcome;
}

}  // namespace help
