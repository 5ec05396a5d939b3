#pragma once

// The page opened from a search result with each hit marked. The marks go
// into the page's HTML, which Qt's reader then reads, so the page is cut into
// tags and text as that reader cuts it (HtmlTokens.h) and not by the search's
// rule (PageText.h): a mark always lands in text the view shows, never in
// what Qt takes for a tag ("<a title=\"x>y\">", a comment holding ">"), and
// the text it shows is matched with Qt's reading of references. The
// search's rule never hides a tag's end from the search that Qt's rule
// shows, so every page the search finds by a word of the shown text is
// marked there; a word the search finds only in a quoted attribute value or
// a comment is left unmarked, as the reader does not see it. Two rules of the
// highlight's own: nothing before the body's start tag is marked, nor the
// content of a script, style sheet, title or head (up to its end tag).

#include <QString>

namespace help {

// The text with every character that has a meaning in a pattern escaped,
// so that it matches only itself.
QString ConvertSafeText(const QString& text);

// The page with each occurrence of text in the text of its body marked,
// written in capitals (the markup escaped); tags, attribute values, the head,
// and scripts and style sheets are left as they are. "" when text is empty.
QString highlightPage(const QString& text, const QString& html);

// highlightPage over a page file inside the help folder, read as the view
// reads it; "" when it cannot be read or is bigger than a page may be.
QString SearchHighlight(const QString& helpFolder, const QString& text, const QString& pageFile);

// The opening tag of the mark put around each hit.
inline const QString kHighlightOpen = QStringLiteral("<span style=\"font-weight: bold;background: #FFFF66;\">");
inline const QString kHighlightClose = QStringLiteral("</span>");

}  // namespace help
