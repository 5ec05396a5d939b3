/*
 * Turns a page's HTML into plain searchable text in a single pass from left to right. StripHTML
 * starts where bodyStart points, asks tagEnd about a "<" and referenceAt about a "&", and copies
 * what neither of them takes. The rows below feed two lookups: one for referenceAt, and a smaller
 * one for standardBookReference that holds only the names whose character equals their numeric
 * code. Both are built on first use and only read afterwards, so no set-up call is needed.
 */
#include "help/engine/PageText.h"

#include <QHash>

#include <algorithm>

namespace help {

namespace {

// The references a help page may use; the search finds their characters.
// Two rows keep the book's own choices: "&minus;" reads as a hyphen-minus and
// "&mdash;" as an en dash, and "&#039;" is known only with its leading zero.
constexpr CharacterReference kReferenceRows[] = {
    {u"&#34;", u"&quot;", 0x0022, true},     {u"&#174;", u"&reg;", 0x00AE, true},
    {u"&#169;", u"&copy;", 0x00A9, true},    {u"&#8482;", u"&trade;", 0x2122, true},
    {u"&#163;", u"&pound;", 0x00A3, true},   {u"&#162;", u"&cent;", 0x00A2, true},
    {u"&#8364;", u"&euro;", 0x20AC, true},   {u"&#176;", u"&deg;", 0x00B0, true},
    {u"&#8722;", u"&minus;", 0x002D, true},  {u"&#177;", u"&plusmn;", 0x00B1, true},
    {u"&#8800;", u"&ne;", 0x2260, true},     {u"&#8734;", u"&infin;", 0x221E, true},
    {u"&#181;", u"&micro;", 0x00B5, true},   {u"&#039;", u"&apos;", 0x0027, true},
    {u"&#165;", u"&yen;", 0x00A5, true},     {u"&#8212;", u"&mdash;", 0x2013, true},
    {u"&#192;", u"&Agrave;", 0x00C0, false}, {u"&#193;", u"&Aacute;", 0x00C1, false},
    {u"&#194;", u"&Acirc;", 0x00C2, false},  {u"&#195;", u"&Atilde;", 0x00C3, false},
    {u"&#196;", u"&Auml;", 0x00C4, false},   {u"&#197;", u"&Aring;", 0x00C5, false},
    {u"&#224;", u"&agrave;", 0x00E0, false}, {u"&#225;", u"&aacute;", 0x00E1, false},
    {u"&#226;", u"&acirc;", 0x00E2, false},  {u"&#227;", u"&atilde;", 0x00E3, false},
    {u"&#228;", u"&auml;", 0x00E4, false},   {u"&#229;", u"&aring;", 0x00E5, false},
    {u"&#199;", u"&Ccedil;", 0x00C7, false}, {u"&#231;", u"&ccedil;", 0x00E7, false},
    {u"&#200;", u"&Egrave;", 0x00C8, false}, {u"&#201;", u"&Eacute;", 0x00C9, false},
    {u"&#202;", u"&Ecirc;", 0x00CA, false},  {u"&#203;", u"&Euml;", 0x00CB, false},
    {u"&#232;", u"&egrave;", 0x00E8, false}, {u"&#233;", u"&eacute;", 0x00E9, false},
    {u"&#234;", u"&ecirc;", 0x00EA, false},  {u"&#235;", u"&euml;", 0x00EB, false},
    {u"&#204;", u"&Igrave;", 0x00CC, false}, {u"&#205;", u"&Iacute;", 0x00CD, false},
    {u"&#206;", u"&Icirc;", 0x00CE, false},  {u"&#207;", u"&Iuml;", 0x00CF, false},
    {u"&#236;", u"&igrave;", 0x00EC, false}, {u"&#237;", u"&iacute;", 0x00ED, false},
    {u"&#238;", u"&icirc;", 0x00EE, false},  {u"&#239;", u"&iuml;", 0x00EF, false},
    {u"&#209;", u"&Ntilde;", 0x00D1, false}, {u"&#241;", u"&ntilde;", 0x00F1, false},
    {u"&#210;", u"&Ograve;", 0x00D2, false}, {u"&#211;", u"&Oacute;", 0x00D3, false},
    {u"&#212;", u"&Ocirc;", 0x00D4, false},  {u"&#213;", u"&Otilde;", 0x00D5, false},
    {u"&#214;", u"&Ouml;", 0x00D6, false},   {u"&#242;", u"&ograve;", 0x00F2, false},
    {u"&#243;", u"&oacute;", 0x00F3, false}, {u"&#244;", u"&ocirc;", 0x00F4, false},
    {u"&#245;", u"&otilde;", 0x00F5, false}, {u"&#246;", u"&ouml;", 0x00F6, false},
    {u"&#217;", u"&Ugrave;", 0x00D9, false}, {u"&#218;", u"&Uacute;", 0x00DA, false},
    {u"&#219;", u"&Ucirc;", 0x00DB, false},  {u"&#220;", u"&Uuml;", 0x00DC, false},
    {u"&#249;", u"&ugrave;", 0x00F9, false}, {u"&#250;", u"&uacute;", 0x00FA, false},
    {u"&#251;", u"&ucirc;", 0x00FB, false},  {u"&#252;", u"&uuml;", 0x00FC, false},
    {u"&#221;", u"&Yacute;", 0x00DD, false}, {u"&#376;", u"&Yuml;", 0x0178, false},
    {u"&#253;", u"&yacute;", 0x00FD, false}, {u"&#255;", u"&yuml;", 0x00FF, false},
    {u"&#223;", u"&szlig;", 0x00DF, true},   {u"&#161;", u"&iexcl;", 0x00A1, true},
    {u"&#191;", u"&iquest;", 0x00BF, true},  {u"&#339;", u"&oelig;", 0x0153, false},
    {u"&#338;", u"&OElig;", 0x0152, false},  {u"&#230;", u"&aelig;", 0x00E6, false},
    {u"&#198;", u"&AElig;", 0x00C6, false},
};

}  // namespace

// The rows have static storage, so the span stays valid for the whole run.
std::span<const CharacterReference> characterReferences() { return kReferenceRows; }

namespace {

// A reference body (between "&" and ";") and the character it stands for.
class ReferenceTable {
public:
    // Sorts each row into the two maps. Numeric bodies match only as written; a named body goes in
    // lower-cased where its row allows any case. Accented letters must keep their case, because
    // "Eacute" and "eacute" stand for different characters.
    ReferenceTable()
    {
        for (const auto& r : characterReferences()) {
            const QString numeric = QString::fromUtf16(r.numeric);
            const QString named = QString::fromUtf16(r.named);
            const QString character = QString::fromUcs4(&r.character, 1);
            // Cuts off the "&" and the ";": "&#174;" has 6 characters, so mid(1, 4) leaves the key
            // "#174".
            m_exact.insert(numeric.mid(1, numeric.size() - 2), character);
            if (r.namedInAnyCase)
                m_anyCase.insert(named.mid(1, named.size() - 2).toLower(), character);
            else
                m_exact.insert(named.mid(1, named.size() - 2), character);
        }
        // Decoded after every other reference, so "&amp;eacute;" reads as the
        // reference's text and not as its character.
        m_anyCase.insert(QStringLiteral("amp"), QStringLiteral("&"));
    }

    // The character of the reference body, or a null string.
    QString find(QStringView body) const
    {
        // The spelling as written is tried first and the lower-cased one second. "REG" is found as
        // "reg", but "EACUTE" gives a null string, since "eacute" is not among the any-case names.
        const auto exact = m_exact.constFind(body.toString());
        if (exact != m_exact.cend())
            return *exact;
        const auto any = m_anyCase.constFind(body.toString().toLower());
        return any != m_anyCase.cend() ? *any : QString();
    }

private:
    QHash<QString, QString> m_exact;
    // Keys here must be lower case, because find lower-cases the body before looking here.
    QHash<QString, QString> m_anyCase;
};

// The table is built at the first call, and C++ guarantees that this happens once even if threads
// race for it.
const ReferenceTable& references()
{
    static const ReferenceTable table;
    return table;
}

}  // namespace

char32_t standardBookReference(QStringView name)
{
    // Keys keep the case of the row, with no lower-casing, so "Reg" is not found here although
    // ReferenceTable accepts it.
    static const QHash<QString, char32_t> names = [] {
        QHash<QString, char32_t> table;
        for (const auto& r : characterReferences()) {
            const QStringView numeric(r.numeric);
            const QStringView named(r.named);
            // Drops "&#" and ";" and compares the decimal code with the row's character. "&#8722;"
            // gives 8722 against 0x2D (45), so "minus" stays out; "&#039;" gives 39, equal to
            // 0x27, so "apos" goes in.
            if (numeric.mid(2, numeric.size() - 3).toUInt() == r.character)
                table.insert(named.mid(1, named.size() - 2).toString(), r.character);
        }
        return table;
    }();
    // 0 stands for an unknown name. "amp" gives 0 too, as it is added only in ReferenceTable and
    // has no row.
    return names.value(name.toString(), 0);
}

int referenceAt(QStringView html, qsizetype i, QString* character)
{
    // Steps over at most kLongestReference ASCII letters, digits or "#", so a stray "&" in long
    // text costs only a short scan. The limit bounds the body alone: after a body of exactly 8
    // characters the ";" is still looked for just behind it.
    qsizetype k = i + 1;
    const qsizetype limit = std::min(html.size(), i + 1 + kLongestReference);
    while (k < limit && (html[k].isLetterOrNumber() || html[k] == u'#') && html[k].unicode() < 128)
        ++k;
    // The end of the page must be tested before html[k] is read. An empty body ("&;") is no
    // reference; on this path *character is left untouched.
    if (k >= html.size() || html[k] != u';' || k == i + 1)
        return 0;
    *character = references().find(html.mid(i + 1, k - i - 1));
    // The length counts the "&" and the ";": for "&reg;" at index 10, k stops at 14 and the result
    // is 5. An unknown name returns 0 but has already set *character to null, so callers must go
    // by the length.
    return character->isNull() ? 0 : int(k - i + 1);
}

qsizetype bodyStart(QStringView html)
{
    // The index is that of the "<", so StripHTML then meets the body tag as an ordinary tag and
    // turns it into a blank.
    const qsizetype k = html.indexOf(u"<body", 0, Qt::CaseInsensitive);
    return k < 0 ? 0 : k;
}

// Decoded characters go straight to the output and are not scanned again. In "&amp;eacute;" the
// first five characters become "&", and the scan goes on at "eacute;", which is copied as text.
QString StripHTML(QStringView html)
{
    QString out;
    // The input's length is enough: a tag of two or more characters becomes one blank, and a
    // reference becomes a single character.
    out.reserve(html.size());
    QString character;
    const qsizetype n = html.size();
    for (qsizetype i = bodyStart(html); i < n;) {
        const QChar c = html[i];
        if (c == u'<') {
            // The blank keeps words apart, so "one<br>two" reads "one two". With no ">" ahead the
            // "<" drops through to the plain copy below.
            const qsizetype end = tagEnd(html, i);
            if (end >= 0) {
                out += u' ';
                i = end + 1;
                continue;
            }
        } else if (c == u'&') {
            // A length of 0 means no known reference, and the "&" is then copied like any other
            // character.
            if (const int length = referenceAt(html, i, &character)) {
                out += character;
                i += length;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

}  // namespace help
