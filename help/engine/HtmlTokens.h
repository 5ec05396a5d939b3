#pragma once

// A page's markup cut into tags and text the way the help view's own reader
// (Qt's rich-text HTML reader, QTextHtmlParser as Debian 12's Qt 6.4 has it)
// cuts it, so that anything that judges a page by its tags sees the tags the
// view will build. That rule is not the HTML standard's:
//  - every "<" opens a tag, even in running text ("a < b" opens an element
//    "b"), and blanks after it are skipped ("< table>" is a table);
//  - "<!--" runs to the next "-->", any other "<!" to the next ">";
//  - a tag name, attribute name or value is one word: in double quotes (with
//    references decoded), in single quotes (as written; a quote after a
//    backslash does not end it), or unquoted up to a blank, "<", "=", ">" or
//    "/>" (references decoded), so "<t&#97;ble>" and "<\"table\">" are tables
//    and a quote inside an unquoted value is only a character;
//  - attributes are read only after a blank that follows the name; the rest
//    of a tag up to ">" is skipped as is, and a "/" anywhere in that rest
//    ends the element at once;
//  - no element holds raw text: tags inside <script>, <style>, <title> or
//    <textarea> are tags like any other;
//  - a reference is "&" and at most eight characters before ";" (or the end
//    of the page), with no blank: a named one (the names Qt knows) or "#"
//    with a decimal or "x" and a hexadecimal number, 128 to 159 read as
//    Windows-1252; anything else is the "&" itself.
// Of the names Qt knows, those that give an ASCII character, a blank or a
// mark of writing direction are decoded here, and so are the names of the
// help book's reference table where it gives them their standard character
// (the accented letters, "&copy;", "&euro;" and the like: one table serves
// both); a token whose name holds another one says so, since Qt may read
// that name differently.
//
// The search reads pages by a rule of its own (PageText.h: a tag runs to the
// nearest ">", the book's reference table with its own choices), which this
// one does not replace; the highlight (SearchHighlight.h) and the page
// measure of the view read pages with this one, since what they write or
// weigh is what Qt then reads.

#include <QString>
#include <QStringList>
#include <QStringView>

namespace help {

struct HtmlToken {
    enum class Kind {
        Text,
        StartTag,
        EndTag,
        Declaration,  // a comment or another "<!...>": no element
    };
    Kind kind = Kind::Text;
    qsizetype begin = 0;  // where it is in the page, its "<" included
    qsizetype end = 0;
    QString name;                // tags: lower case, references decoded
    QStringList attributes;      // start tags: name, value, name, value, ... names in lower case
    bool closedAtOnce = false;   // start tags: a "/" before its ">"
    bool uncertainName = false;  // tags: the name holds a reference this reader does not decode
    QString text;                // text: the characters, references decoded
};

// A character reference at html[at] == '&', read as Qt's reader reads it.
struct HtmlReference {
    qsizetype length = 0;    // the characters it spans, "&" included; 0: the "&" is only itself
    QString text;            // what it reads as; null when uncertain and not known here
    bool uncertain = false;  // Qt may read these characters otherwise than text says
};
HtmlReference readReference(QStringView html, qsizetype at);

class HtmlTokenizer {
public:
    explicit HtmlTokenizer(QStringView html) : m_html(html) {}

    bool atEnd() const { return m_pos >= m_html.size(); }
    // The next token; false at the end of the page.
    bool next(HtmlToken& token);

    // What Qt's reader does between tokens in some places: it skips the blanks
    // after a "<!...>" outside preformatted text, and the line end right after
    // the start tag of a preformatted block.
    void skipBlanks();
    void skipLineEnd();

private:
    QString word(bool* uncertain);
    QString reference(bool* uncertain);
    QStringList attributes();
    bool at(QChar c, qsizetype ahead = 0) const { return m_pos + ahead < m_html.size() && m_html[m_pos + ahead] == c; }

    QStringView m_html;
    qsizetype m_pos = 0;
};

// The part of a page that Qt's reader reads: QTextDocument::setHtml reads only
// what lies between "<!--StartFragment-->" and "<!--EndFragment-->" when the
// page has the first.
QString htmlAsQtReadsIt(const QString& html);

}  // namespace help
