#pragma once

// The page opened from a search result with each hit marked. The page is
// read by the search's tag rule and reference table (PageText.h), with two
// rules of the highlight's own: the content of a script or style element
// (up to its closing tag, letter case ignored) is left as it is, and a tag
// cut short at the page's end ends the marking, since a mark put in it
// would become markup of its own.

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
