#include "help/engine/HelpSearch.h"

#include "help/engine/HelpRouting.h"

#include <pugixml.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace help {

namespace {

struct CharacterReference {
    const char16_t* numeric;
    const char16_t* named;
    char32_t character;
    bool namedInAnyCase;  // else the named form matches byte for byte
};

// The references a help page may use; the search finds their characters.
// Two rows keep the book's own choices: "&minus;" reads as a hyphen-minus and
// "&mdash;" as an en dash, and "&#039;" is known only with its leading zero.
constexpr CharacterReference kReferences[] = {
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

// A reference body (between "&" and ";") and the character it stands for.
class ReferenceTable {
public:
    ReferenceTable()
    {
        for (const auto& r : kReferences) {
            const QString numeric = QString::fromUtf16(r.numeric);
            const QString named = QString::fromUtf16(r.named);
            const QString character = QString::fromUcs4(&r.character, 1);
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
        const auto exact = m_exact.constFind(body.toString());
        if (exact != m_exact.cend())
            return *exact;
        const auto any = m_anyCase.constFind(body.toString().toLower());
        return any != m_anyCase.cend() ? *any : QString();
    }

private:
    QHash<QString, QString> m_exact;
    QHash<QString, QString> m_anyCase;
};

const ReferenceTable& references()
{
    static const ReferenceTable table;
    return table;
}

// The longest reference body looked up; the table's are shorter ("#8482", "plusmn", "Ccedil").
constexpr int kLongestReference = 8;

// At html[i] == '&': the length of the reference there and its character,
// or 0 when no known reference starts there.
int referenceAt(QStringView html, qsizetype i, QString* character)
{
    qsizetype k = i + 1;
    const qsizetype limit = std::min(html.size(), i + 1 + kLongestReference);
    while (k < limit && (html[k].isLetterOrNumber() || html[k] == u'#') && html[k].unicode() < 128)
        ++k;
    if (k >= html.size() || html[k] != u';' || k == i + 1)
        return 0;
    *character = references().find(html.mid(i + 1, k - i - 1));
    return character->isNull() ? 0 : int(k - i + 1);
}

// Where the searched part of a page begins: at its "<body", or at the start
// of a page that has none.
qsizetype bodyStart(QStringView html)
{
    const qsizetype k = html.indexOf(u"<body", 0, Qt::CaseInsensitive);
    return k < 0 ? 0 : k;
}

// A tag runs from "<" to the nearest ">" after it, across line ends; a "<"
// with no ">" after it is text. Returns the index of that ">" or -1.
qsizetype tagEnd(QStringView html, qsizetype i) { return html.indexOf(u'>', i + 1); }

bool startsWithCi(QStringView s, QStringView prefix) { return s.startsWith(prefix, Qt::CaseInsensitive); }

QString readPage(const QString& path, bool* ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? QString::fromUtf8(file.readAll()) : QString();
}

QString attribute(const pugi::xml_node& node, const char* name)
{
    return QString::fromUtf8(node.attribute(name).value());
}

}  // namespace

SearchRequest classifySearchText(const QString& text)
{
    if (text.isEmpty() || text == u" " || text == u"  ")
        return SearchRequest::Blank;
    if (text.compare(kCreditsPhrase, Qt::CaseInsensitive) == 0)
        return SearchRequest::Credits;
    return SearchRequest::Search;
}

QString StripHTML(QStringView html)
{
    QString out;
    out.reserve(html.size());
    QString character;
    const qsizetype n = html.size();
    for (qsizetype i = bodyStart(html); i < n;) {
        const QChar c = html[i];
        if (c == u'<') {
            const qsizetype end = tagEnd(html, i);
            if (end >= 0) {
                out += u' ';
                i = end + 1;
                continue;
            }
        } else if (c == u'&') {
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

namespace {

// The two characters outside ASCII whose case folds onto an ASCII letter
// (KELVIN SIGN to "k", LATIN SMALL LETTER LONG S to "s"), in UTF-8.
constexpr char kKelvinSign[] = "\xE2\x84\xAA";
constexpr char kLongS[] = "\xC5\xBF";

bool isAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

bool isReferenceByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
}

qsizetype bodyStartBytes(const QByteArray& html)
{
    for (qsizetype k = html.indexOf('<'); k >= 0; k = html.indexOf('<', k + 1)) {
        if (k + 5 <= html.size() && asciiLower(html[k + 1]) == 'b' && asciiLower(html[k + 2]) == 'o' &&
            asciiLower(html[k + 3]) == 'd' && asciiLower(html[k + 4]) == 'y')
            return k;
    }
    return 0;
}

// StripHTML over UTF-8 bytes with ASCII letters in lower case: an ASCII
// text then matches exactly where it matches the stripped text in any case,
// because no other character folds onto an ASCII letter but the two above.
// The reference table keyed by the bytes of a reference's body, each with
// its character in UTF-8, ASCII letters in lower case; looked up without
// allocating, since a page may hold thousands of references.
class ByteReferences {
public:
    ByteReferences()
    {
        auto add = [](std::vector<Entry>& to, const QString& body, const QString& character) {
            to.push_back({body.toStdString(), character.toUtf8().toLower().toStdString()});
        };
        for (const auto& r : kReferences) {
            const QString numeric = QString::fromUtf16(r.numeric);
            const QString named = QString::fromUtf16(r.named);
            const QString character = QString::fromUcs4(&r.character, 1);
            add(m_exact, numeric.mid(1, numeric.size() - 2), character);
            add(r.namedInAnyCase ? m_anyCase : m_exact,
                r.namedInAnyCase ? named.mid(1, named.size() - 2).toLower() : named.mid(1, named.size() - 2),
                character);
        }
        add(m_anyCase, QStringLiteral("amp"), QStringLiteral("&"));
        std::sort(m_exact.begin(), m_exact.end());
        std::sort(m_anyCase.begin(), m_anyCase.end());
    }

    // The character's bytes for a body of at most kLongestReference bytes, or nullptr.
    const std::string* find(std::string_view body) const
    {
        if (const std::string* found = lookup(m_exact, body))
            return found;
        char lower[kLongestReference];
        for (size_t i = 0; i < body.size(); ++i)
            lower[i] = asciiLower(body[i]);
        return lookup(m_anyCase, std::string_view(lower, body.size()));
    }

private:
    struct Entry {
        std::string body;
        std::string utf8;
        bool operator<(const Entry& other) const { return body < other.body; }
    };

    static const std::string* lookup(const std::vector<Entry>& table, std::string_view body)
    {
        const auto it = std::lower_bound(table.begin(), table.end(), body,
                                         [](const Entry& e, std::string_view b) { return e.body < b; });
        return it != table.end() && it->body == body ? &it->utf8 : nullptr;
    }

    std::vector<Entry> m_exact;
    std::vector<Entry> m_anyCase;
};

const ByteReferences& byteReferences()
{
    static const ByteReferences table;
    return table;
}

// StripHTML over UTF-8 bytes with ASCII letters in lower case: an ASCII
// text then matches exactly where it matches the stripped text in any case,
// because no other character folds onto an ASCII letter but the two above.
QByteArray strippedLowerBytes(const QByteArray& html, bool* foldsOntoAscii)
{
    *foldsOntoAscii = false;
    const char* p = html.constData();
    const qsizetype n = html.size();
    // Nothing grows: a tag becomes one blank, a reference at most its own length.
    QByteArray out(n, Qt::Uninitialized);
    char* o = out.data();
    const ByteReferences& refs = byteReferences();
    for (qsizetype i = bodyStartBytes(html); i < n;) {
        const char c = p[i];
        if (c == '<') {
            const void* end = std::memchr(p + i + 1, '>', size_t(n - i - 1));
            if (end != nullptr) {
                *o++ = ' ';
                i = static_cast<const char*>(end) - p + 1;
                continue;
            }
        } else if (c == '&') {
            qsizetype k = i + 1;
            const qsizetype limit = std::min(n, i + 1 + kLongestReference);
            while (k < limit && isReferenceByte(p[k]))
                ++k;
            if (k < n && p[k] == ';' && k > i + 1) {
                const std::string_view body(p + i + 1, size_t(k - i - 1));
                // By far the most frequent reference, so it skips the table.
                if (body.size() == 3 && asciiLower(body[0]) == 'a' && asciiLower(body[1]) == 'm' &&
                    asciiLower(body[2]) == 'p') {
                    *o++ = '&';
                    i = k + 1;
                    continue;
                }
                if (const std::string* character = refs.find(body)) {
                    o = std::copy(character->begin(), character->end(), o);
                    i = k + 1;
                    continue;
                }
            }
        }
        // The lead bytes of the two characters that fold onto ASCII letters.
        if (c == kKelvinSign[0] || c == kLongS[0]) {
            const std::string_view rest(p + i, size_t(n - i));
            if (rest.starts_with(kKelvinSign) || rest.starts_with(kLongS))
                *foldsOntoAscii = true;
        }
        *o++ = asciiLower(c);
        ++i;
    }
    out.truncate(o - out.constData());
    return out;
}

}  // namespace

bool pageHolds(const QByteArray& utf8Html, const QString& text)
{
    if (isAscii(text)) {
        const QByteArray needle = text.toLatin1().toLower();
        bool foldsOntoAscii = false;
        const QByteArray plain = strippedLowerBytes(utf8Html, &foldsOntoAscii);
        if (needle.isEmpty() ||
            ::memmem(plain.constData(), size_t(plain.size()), needle.constData(), size_t(needle.size())) != nullptr)
            return true;
        if (!foldsOntoAscii)
            return false;
    }
    return StripHTML(QString::fromUtf8(utf8Html)).contains(text, Qt::CaseInsensitive);
}

QString ConvertSafeText(const QString& text) { return QRegularExpression::escape(text); }

namespace {

// Marks the hits of pattern in the text run html[from, to) and appends the run to out.
// The run is matched as the reader sees it, references decoded, and a hit
// always covers whole references, so no mark can split one.
void markRun(QStringView html, qsizetype from, qsizetype to, const QRegularExpression& pattern, const QString& mark,
             QString& out)
{
    QString plain;
    std::vector<qsizetype> rawStart;
    std::vector<qsizetype> rawEnd;
    QString character;
    for (qsizetype i = from; i < to;) {
        int length = 1;
        if (html[i] == u'&') {
            length = referenceAt(html.first(to), i, &character);
            if (length == 0) {
                length = 1;
                character = html[i];
            }
        } else {
            character = html[i];
        }
        for (qsizetype k = 0; k < character.size(); ++k) {
            plain += character[k];
            rawStart.push_back(i);
            rawEnd.push_back(i + length);
        }
        i += length;
    }
    qsizetype copied = from;
    auto hits = pattern.globalMatch(plain);
    while (hits.hasNext()) {
        const auto hit = hits.next();
        if (hit.capturedLength() == 0)
            continue;
        const qsizetype start = rawStart[hit.capturedStart()];
        if (start < copied)
            continue;
        out += html.mid(copied, start - copied);
        out += mark;
        copied = rawEnd[hit.capturedEnd() - 1];
    }
    out += html.mid(copied, to - copied);
}

// The element a tag opens when its content is not page text (a script or a
// style sheet), or "".
QString rawTextElement(QStringView tag)
{
    for (const char16_t* name : {u"script", u"style"}) {
        const QStringView n(name);
        if (startsWithCi(tag.mid(1), n) && tag.size() > n.size() + 1) {
            const QChar after = tag[n.size() + 1];
            if ((after.isSpace() || after == u'>' || after == u'/') && !tag.endsWith(u"/>"))
                return n.toString();
        }
    }
    return {};
}

}  // namespace

QString highlightPage(const QString& text, const QString& html)
{
    if (text.isEmpty())
        return {};
    const QRegularExpression pattern(ConvertSafeText(text), QRegularExpression::CaseInsensitiveOption);
    if (!pattern.isValid())
        return {};
    // The hit is written as the search text in capitals; escaped, so that no
    // search text can add markup to the page.
    const QString mark = kHighlightOpen + text.toUpper().toHtmlEscaped() + kHighlightClose;
    const QStringView page(html);
    const qsizetype n = page.size();
    qsizetype i = bodyStart(page);
    QString out = html.left(i);
    out.reserve(html.size() + html.size() / 8);
    while (i < n) {
        if (page[i] == u'<') {
            const qsizetype end = tagEnd(page, i);
            if (end < 0) {
                // A tag cut short: a mark put in it would become markup of its own.
                out += page.mid(i);
                break;
            }
            const QStringView tag = page.mid(i, end - i + 1);
            out += tag;
            i = end + 1;
            const QString element = rawTextElement(tag);
            if (!element.isEmpty()) {
                qsizetype close = page.indexOf(QString(QStringLiteral("</") + element), i, Qt::CaseInsensitive);
                if (close < 0)
                    close = n;
                out += page.mid(i, close - i);
                i = close;
            }
            continue;
        }
        qsizetype runEnd = page.indexOf(u'<', i + 1);
        if (runEnd < 0)
            runEnd = n;
        markRun(page, i, runEnd, pattern, mark, out);
        i = runEnd;
    }
    return out;
}

QString SearchHighlight(const QString& text, const QString& pageFile)
{
    if (pageFile.isEmpty())
        return {};
    bool ok = false;
    const QString html = readPage(pageFile, &ok);
    return ok ? highlightPage(text, html) : QString();
}

bool SearchPage(const QString& helpFolder, const QString& text, const QString& source)
{
    // The same routing the help window follows, so a search never reads a
    // file the window would refuse to show.
    if (help::classifySource(source) != help::SourceKind::HelpPath)
        return false;
    const help::ResolvedPath file = help::resolveHelpPath(helpFolder, source);
    if (file.status != help::ResolvedPath::Status::Ok)
        return false;
    QFile page(file.path);
    return page.open(QIODevice::ReadOnly) && pageHolds(page.readAll(), text);
}

SearchOutcome SearchTOC(const pugi::xml_document* toc, const QString& helpFolder, const QString& text, bool fullText)
{
    SearchOutcome outcome;
    if (toc == nullptr) {
        outcome.error = kTocMissingText;
        return outcome;
    }
    const pugi::xpath_node_set pages = toc->select_nodes("//page");
    for (const pugi::xpath_node& found : pages) {
        const pugi::xml_node page = found.node();
        const QString name = attribute(page, "name");
        const QString source = attribute(page, "source");
        bool hit = name.contains(text, Qt::CaseInsensitive) ||
                   attribute(page, "key").contains(text, Qt::CaseInsensitive) ||
                   attribute(page, "desc").contains(text, Qt::CaseInsensitive);
        if (!hit && fullText)
            hit = SearchPage(helpFolder, text, source);
        if (hit)
            outcome.hits.append({name, source, text});
    }
    return outcome;
}

}  // namespace help
