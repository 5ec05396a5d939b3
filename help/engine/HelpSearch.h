#pragma once

// Full-text search of the help book: which pages of the contents file hold a
// text (by title, keywords, description, then page text), and the page shown
// with every hit marked. Pure functions over the contents document and the
// files below the help folder, so the window only shows what they return.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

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

struct SearchOutcome {
    QList<SearchHit> hits;
    // Empty, or the contents file's message when the document is missing.
    QString error;
};

// Every page element of the contents document at any depth, in document
// order, that holds text in its name, key or desc, or (with fullText) in
// the plain text of the page its source names. A null document gives the
// contents file's missing-file message and no hits.
SearchOutcome SearchTOC(const pugi::xml_document* toc, const QString& helpFolder, const QString& text, bool fullText);

// Whether the page a source names holds text in its plain text. Anchors,
// external sources, script links, missing files and paths that would lead
// out of the help folder give false; their files are never read.
bool SearchPage(const QString& helpFolder, const QString& text, const QString& source);

// The searchable text of a page: what lies before "<body" dropped, every
// tag one blank, the character references of the help book's table
// decoded and "&amp;" last.
QString StripHTML(QStringView html);

// Whether the plain text of a page (UTF-8 bytes) holds text, letter case
// ignored: the answer of StripHTML(page).contains(text), found without
// decoding the page when the text is plain ASCII.
bool pageHolds(const QByteArray& utf8Html, const QString& text);

// The text with every character that has a meaning in a pattern escaped,
// so that it matches only itself.
QString ConvertSafeText(const QString& text);

// The page with each occurrence of text in the text of its body marked,
// written in capitals (the markup escaped); tags, attribute values, the head,
// and scripts and style sheets are left as they are. "" when text is empty.
QString highlightPage(const QString& text, const QString& html);

// highlightPage over a page file; "" when the file cannot be read.
QString SearchHighlight(const QString& text, const QString& pageFile);

// The opening tag of the mark put around each hit.
inline const QString kHighlightOpen = QStringLiteral("<span style=\"font-weight: bold;background: #FFFF66;\">");
inline const QString kHighlightClose = QStringLiteral("</span>");

}  // namespace help
