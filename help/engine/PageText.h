#pragma once

// The text of a help page as the search reads it: what lies before "<body"
// dropped, every tag one blank, and the character references of the help
// book's table decoded ("&amp;" last). The search's tag rule lives here: a
// tag runs from "<" to the nearest ">" after it, across line ends and
// quotes alike, and a "<" with no ">" after it is text. The byte filter
// (PageFilter.h) reads pages by the same rule and the same table.
//
// The view and the highlight read pages as Qt's HTML reader does
// (HtmlTokens.h); the search keeps this rule on purpose:
//  - it is the rule the book's searches are defined by: which pages a
//    search lists, the table's own readings ("&minus;" as "-", "&mdash;" as
//    an en dash, "&#039;" only with its zero, names in any letter case) and
//    a tag read as a blank between words, the text before "<body" left out;
//  - it takes no text the reader sees for a tag: a Qt tag ends at a ">" too,
//    and no sooner than the nearest one, so every tag this rule takes lies
//    within one Qt takes. It only finds more: words in a quoted attribute
//    value or a comment holding ">", in a script, or after a "<" with no ">";
//  - the nearest ">" is a single memchr over bytes, which keeps the byte
//    filter a search of the page's bytes; Qt's rule needs quotes and names
//    read one character at a time.
// The table's names that carry their standard character are shared with
// the Qt reader (standardBookReference); its other readings are the book's.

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

// The character of a named reference spelled byte for byte as the table
// spells it, where the table gives it the character the name stands for in
// HTML (every row but "&minus;" and "&mdash;"); 0 otherwise. The page reader
// that follows Qt's rule (HtmlTokens.h) decodes these names by it.
char32_t standardBookReference(QStringView name);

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
