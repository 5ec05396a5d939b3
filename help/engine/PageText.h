#pragma once

// The text of a help page as the search reads it: what lies before "<body"
// dropped, every tag one blank, and the character references of the help
// book's table decoded ("&amp;" last). The search's tag rule lives here: a
// tag runs from "<" to the nearest ">" after it, across line ends and
// quotes alike, and a "<" with no ">" after it is text. The byte filter
// (PageFilter.h) and the highlight (SearchHighlight.h) read pages by the same
// rule and the same table; the page measure of the view reads tags as Qt's
// HTML reader does, which this rule does not try to match: a search finds
// words, and a word inside a quoted ">" is rare in a help page and harmless.

#include <QString>
#include <QStringView>

#include <span>

namespace help {

// The searchable text of a page.
QString StripHTML(QStringView html);

// One reference of the table: its numeric and named spelling and the character.
struct CharacterReference {
    const char16_t* numeric;
    const char16_t* named;
    char32_t character;
    bool namedInAnyCase;  // else the named form matches byte for byte
};
std::span<const CharacterReference> characterReferences();

// The longest reference body looked up; the table's are shorter ("#8482", "plusmn", "Ccedil").
constexpr int kLongestReference = 8;

// At html[i] == '&': the length of the reference there and its character,
// or 0 when no known reference starts there.
int referenceAt(QStringView html, qsizetype i, QString* character);

// Where the searched part of a page begins: at its "<body", or at the start
// of a page that has none.
qsizetype bodyStart(QStringView html);

// The index of the ">" that ends the tag opening at html[i] == '<', or -1
// when the "<" is text (the rule above).
inline qsizetype tagEnd(QStringView html, qsizetype i) { return html.indexOf(u'>', i + 1); }

}  // namespace help
