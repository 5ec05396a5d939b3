#pragma once

// The search of the help book over its contents: which page elements hold
// a text in their title, keywords or description, or in the text of the
// page they name. A search judges each page file once, however many
// elements name it. Its pieces: the page's text (PageText.h), the byte
// filter that finds a text without decoding the page (PageFilter.h), the
// marked page opened from a result (SearchHighlight.h), and the reader of
// the folder's files (PageReader.h).

#include "help/engine/PageFilter.h"
#include "help/engine/PageText.h"
#include "help/engine/SearchHighlight.h"

#include <QList>
#include <QString>

namespace pugi {
class xml_document;
}

namespace help {

// The status line after a search that found nothing.
inline const QString kNoMatchesText = QStringLiteral("Sorry, No Matches Were Found.");
inline const QString kBlankSearchText = QStringLiteral("Please enter a keyword or phrase that you wish to search for.");
inline const QString kSearchInternalErrorText =
    QStringLiteral("An Internal Error occurred, preventing the search from being performed.");
inline const QString kTocMissingText = QStringLiteral(
    "Tomewise cannot read the twtoc.xml file. Please make sure that it is located in the help folder and that it is "
    "compatible with Tomewise.");
inline const QString kTocInvalidText = QStringLiteral(
    "Tomewise cannot read the twtoc.xml file. Please make sure that it is a valid XML file that is compatible with "
    "Tomewise's TOC format.");
// The phrase that shows the credits instead of searching (letter case ignored).
inline const QString kCreditsPhrase = QStringLiteral("tomewise credits");

// What a typed search text asks for, checked in this order.
enum class SearchRequest {
    Blank,    // "", one blank or two blanks: the blank-search message
    Credits,  // the credits phrase: the credits dialog, no search
    Search,   // anything else, untrimmed (three blanks are searched)
};
SearchRequest classifySearchText(const QString& text);

// One result row: the page's name (shown), its source, and the text searched for.
struct SearchHit {
    QString name;
    QString source;
    QString text;
};

// The bytes of pages one search reads at most, and then the page it is
// reading when it gets there: a search reads every page only once, and a
// book of 2,000 pages of 20 KB (40 MB, far beyond the books the window is
// made for) is still searched whole, while a book of huge pages does not
// keep the window waiting for long (64 MB are read in a fraction of a
// second from a warm disk).
constexpr qint64 kMaxSearchBytes = 64 * 1024 * 1024;

struct SearchOutcome {
    QList<SearchHit> hits;
    // Empty, or the contents file's message when the document is missing.
    QString error;
    qint64 bytesRead = 0;  // of pages
    // The search went past kMaxSearchBytes: pages after it were only
    // searched by their names, keys and descriptions.
    bool stopped = false;
};

// What the window says under the results of a search that stopped, with
// or without results.
QString searchStoppedText(qint64 bytesRead, bool found);

// Every page element of the contents document at any depth, in document
// order, that holds text in its name, key or desc, or (with fullText) in
// the plain text of the page its source names. A null document gives the
// contents file's missing-file message and no hits.
SearchOutcome SearchTOC(const pugi::xml_document* toc, const QString& helpFolder, const QString& text, bool fullText);

// Whether the page a source names holds text in its plain text. Anchors,
// external sources, script links, missing files, paths that would lead out
// of the help folder and files that are no page file (a folder, device
// node or pipe) give false; their files are never read, nor opened. A page
// bigger than the help window shows is passed over with a log line.
bool SearchPage(const QString& helpFolder, const QString& text, const QString& source);

}  // namespace help
