#include "help/engine/HelpSearch.h"

#include "help/engine/HelpRouting.h"

#include <pugixml.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <QDebug>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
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

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

bool isReferenceByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
}

// Where the searched part of a page's bytes begins. With only the first
// part of a page at hand (whole false) and no "<body" in it, -1: undecided.
qsizetype bodyStartBytes(const char* p, qsizetype n, bool whole)
{
    for (const char* k = static_cast<const char*>(std::memchr(p, '<', size_t(n))); k != nullptr;
         k = static_cast<const char*>(std::memchr(k + 1, '<', size_t(p + n - k - 1)))) {
        if (p + n - k < 5) {
            if (!whole)
                return -1;
            continue;
        }
        if (asciiLower(k[1]) == 'b' && asciiLower(k[2]) == 'o' && asciiLower(k[3]) == 'd' && asciiLower(k[4]) == 'y')
            return k - p;
    }
    return whole ? 0 : -1;
}

bool holdsFoldingBytes(const char* p, qsizetype n)
{
    const std::string_view page(p, size_t(n));
    return page.find(kKelvinSign) != std::string_view::npos || page.find(kLongS) != std::string_view::npos;
}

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

// StripHTML over UTF-8 bytes with ASCII letters in lower case, one tag,
// reference or byte per step, so a search can stop at its first hit. An
// ASCII text matches the output exactly where it matches the stripped text
// in any case, because no other character folds onto an ASCII letter but
// the two above. Nothing grows: a tag becomes one blank, a reference at
// most its own length, so the output needs no more room than the page.
// Over the first part of a page (whole false) it stops where the bytes at
// hand can't tell how a tag or reference ends.
class ByteStripper {
public:
    ByteStripper(const char* page, qsizetype size, bool whole, qsizetype from, char* out)
        : m_p(page), m_n(size), m_whole(whole), m_i(from), m_out(out), m_o(out)
    {
    }

    qsizetype consumed() const { return m_i; }
    const char* out() const { return m_out; }
    const char* end() const { return m_o; }

    // Strips on until at least `to` bytes of the page are consumed; false
    // when the part at hand ends first.
    bool runTo(qsizetype to)
    {
        while (m_i < to) {
            if (!step())
                return false;
        }
        return true;
    }

private:
    bool step()
    {
        const char c = m_p[m_i];
        if (c == '<' && m_i < m_noCloseFrom) {
            const void* end = std::memchr(m_p + m_i + 1, '>', size_t(m_n - m_i - 1));
            if (end != nullptr) {
                *m_o++ = ' ';
                m_i = static_cast<const char*>(end) - m_p + 1;
                return true;
            }
            if (!m_whole)
                return false;
            // No ">" lies ahead, so no later "<" opens a tag either.
            m_noCloseFrom = m_i;
        } else if (c == '&') {
            const Reference r = reference();
            if (r == Reference::Undecided)
                return false;
            if (r == Reference::Decoded)
                return true;
        }
        *m_o++ = asciiLower(c);
        ++m_i;
        return true;
    }

    enum class Reference { None, Decoded, Undecided };

    Reference reference()
    {
        qsizetype k = m_i + 1;
        const qsizetype limit = std::min(m_n, m_i + 1 + kLongestReference);
        while (k < limit && isReferenceByte(m_p[k]))
            ++k;
        if (k >= m_n)
            return m_whole ? Reference::None : Reference::Undecided;
        if (m_p[k] != ';' || k == m_i + 1)
            return Reference::None;
        const std::string_view body(m_p + m_i + 1, size_t(k - m_i - 1));
        // By far the most frequent reference, so it skips the table.
        if (body.size() == 3 && asciiLower(body[0]) == 'a' && asciiLower(body[1]) == 'm' &&
            asciiLower(body[2]) == 'p') {
            *m_o++ = '&';
        } else if (const std::string* character = byteReferences().find(body)) {
            m_o = std::copy(character->begin(), character->end(), m_o);
        } else {
            return Reference::None;
        }
        m_i = k + 1;
        return Reference::Decoded;
    }

    const char* m_p;
    qsizetype m_n;
    bool m_whole;
    qsizetype m_i;
    qsizetype m_noCloseFrom = std::numeric_limits<qsizetype>::max();
    char* m_out;
    char* m_o;
};

bool containsBytes(const char* from, const char* to, const QByteArray& needle)
{
    return needle.isEmpty() || (to - from >= needle.size() && ::memmem(from, size_t(to - from), needle.constData(),
                                                                       size_t(needle.size())) != nullptr);
}

// The search text in the forms the page test needs, worked out once per search.
class PageMatcher {
public:
    explicit PageMatcher(const QString& text) : m_text(text)
    {
        m_ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (!m_ascii)
            return;
        m_lower = text.toLatin1().toLower();
        m_foldTarget = m_lower.contains('k') || m_lower.contains('s');
        // A tag becomes a blank and the references decode to these or to
        // characters outside ASCII: a text holding none of them can only
        // match where its letters stand side by side in the page's bytes.
        m_filtered = !m_lower.isEmpty() && !m_lower.contains(' ') && !m_lower.contains('&') && !m_lower.contains('"') &&
                     !m_lower.contains('\'') && !m_lower.contains('-');
    }

    // Whether the plain text of the page holds the text, letter case ignored.
    // scratch is reused across pages and grown as needed.
    bool holds(const char* page, qsizetype size, std::vector<char>& scratch) const
    {
        if (!m_ascii)
            return exactly(page, size);
        if (scratch.size() < size_t(size))
            scratch.resize(size_t(size));
        const qsizetype body = bodyStartBytes(page, size, true);
        ByteStripper strip(page, size, true, body, scratch.data());
        if (m_filtered ? filteredHolds(page, size, body, strip) : strippedHolds(size, strip))
            return true;
        // A Kelvin sign or long s in the page matches "k" or "s" only as Qt folds it.
        if (m_foldTarget && holdsFoldingBytes(page + body, size - body))
            return exactly(page, size);
        return false;
    }

    // Whether the first part of a page shows that the page holds the text;
    // false leaves it to the whole page.
    bool partHolds(const char* part, qsizetype size, std::vector<char>& scratch) const
    {
        if (!m_filtered)
            return false;
        const qsizetype body = bodyStartBytes(part, size, false);
        if (body < 0)
            return false;
        if (scratch.size() < size_t(size))
            scratch.resize(size_t(size));
        ByteStripper strip(part, size, false, body, scratch.data());
        return filteredHolds(part, size, body, strip);
    }

private:
    bool exactly(const char* page, qsizetype size) const
    {
        return StripHTML(QString::fromUtf8(page, size)).contains(m_text, Qt::CaseInsensitive);
    }

    bool strippedHolds(qsizetype size, ByteStripper& strip) const
    {
        strip.runTo(size);
        return containsBytes(strip.out(), strip.end(), m_lower);
    }

    // Only the stretches of the page up to each place its bytes hold the
    // text are stripped, and only the output they add is searched. Over the
    // first part of a page, false also where that part can't tell.
    bool filteredHolds(const char* page, qsizetype size, qsizetype body, ByteStripper& strip) const
    {
        const qsizetype m = m_lower.size();
        qsizetype checked = 0;  // output searched so far
        for (qsizetype from = body;;) {
            const qsizetype at = findFolded(page, size, from);
            if (at < 0 || !strip.runTo(at + m))
                return false;
            if (containsBytes(strip.out() + std::max<qsizetype>(0, checked - (m - 1)), strip.end(), m_lower))
                return true;
            checked = strip.end() - strip.out();
            from = strip.consumed() - m + 1;
        }
    }

    // The first place at or after from where the page's bytes, ASCII letters
    // folded, hold the text. Sixteen places are tried at once by their first
    // and last byte with the case bit set, and only those that pass both are
    // compared whole.
    qsizetype findFolded(const char* page, qsizetype size, qsizetype from) const
    {
        const qsizetype m = m_lower.size();
        qsizetype at = from;
#if defined(__SSE2__)
        const __m128i caseBit = _mm_set1_epi8(0x20);
        const __m128i first = _mm_set1_epi8(char(m_lower[0] | 0x20));
        const __m128i last = _mm_set1_epi8(char(m_lower[m - 1] | 0x20));
        for (; at + m - 1 + 16 <= size; at += 16) {
            const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(page + at)), caseBit);
            const __m128i b =
                _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(page + at + m - 1)), caseBit);
            unsigned mask =
                unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
            while (mask != 0) {
                const qsizetype candidate = at + std::countr_zero(mask);
                if (matchesAt(page + candidate))
                    return candidate;
                mask &= mask - 1;
            }
        }
#endif
        for (; at + m <= size; ++at) {
            if (matchesAt(page + at))
                return at;
        }
        return -1;
    }

    bool matchesAt(const char* place) const
    {
        const char* needle = m_lower.constData();
        for (qsizetype j = 0; j < m_lower.size(); ++j) {
            if (asciiLower(place[j]) != needle[j])
                return false;
        }
        return true;
    }

    QString m_text;
    QByteArray m_lower;
    bool m_ascii = false;
    bool m_filtered = false;
    bool m_foldTarget = false;
};

}  // namespace

bool pageHolds(const QByteArray& utf8Html, const QString& text)
{
    std::vector<char> scratch;
    return PageMatcher(text).holds(utf8Html.constData(), utf8Html.size(), scratch);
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

namespace {

// The page files of one search: the folder made canonical once, each page
// checked with one call and read into one buffer reused across pages.
class PageReader {
public:
    explicit PageReader(const QString& helpFolder)
    {
        if (helpFolder.isEmpty())
            return;
        m_root = QFileInfo(helpFolder).canonicalFilePath();
        if (m_root.isEmpty())
            return;
        // Sources are walked from the folder as named; only when that walk
        // reaches the canonical folder can the kernel walk from it instead.
        m_base = QDir(helpFolder).absolutePath();
        if (QFileInfo(m_base).canonicalFilePath() == m_root)
            m_rootFd = ::open(QFile::encodeName(m_root).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    ~PageReader()
    {
        closePage();
        if (m_rootFd >= 0)
            ::close(m_rootFd);
    }
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;

    // Opens the page file a source names; false when it is no readable file
    // inside the folder or too big to be shown.
    bool open(const QString& source)
    {
        closePage();
        if (m_root.isEmpty())
            return false;
        QString s = source;
        s.replace(QLatin1String("%20"), QLatin1String(" "));
        s.replace(QLatin1String("%26"), QLatin1String("&"));
        for (const QStringView name : QStringView(s).split(u'/')) {
            if (name.isEmpty() || name == u"." || name == u".." || name.contains(QChar(0)))
                return false;
        }
        m_fd = openBeneath(s);
        if (m_fd < 0)
            return false;
        struct stat st {};
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        if (st.st_size > help::kMaxHelpFileBytes) {
            qWarning().noquote() << QStringLiteral("Help search passes over %1: %2 bytes, more than a page may hold.")
                                        .arg(s)
                                        .arg(qlonglong(st.st_size));
            return false;
        }
        m_size = size_t(st.st_size);
        return true;
    }

    // Reads on until `count` bytes of the open page are at hand or its end
    // is; false on a read error or a page grown past the size cap.
    bool fill(size_t count)
    {
        while (!m_atEnd && m_got < count) {
            if (m_buffer.size() < count)
                m_buffer.resize(count);
            const ssize_t n = ::read(m_fd, m_buffer.data() + m_got, count - m_got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            m_got += size_t(n);
            if (m_got > size_t(help::kMaxHelpFileBytes))
                return false;
            // A regular file reads short only at its end.
            if (m_got < count)
                m_atEnd = true;
        }
        return true;
    }

    // The whole page; one byte more than the file claimed is asked for, so
    // a file that grew is read to its end too.
    bool fillAll()
    {
        for (size_t count = m_size + 1; !m_atEnd; count *= 2) {
            if (!fill(count))
                return false;
        }
        return true;
    }

    bool atEnd() const { return m_atEnd; }
    const char* bytes() const { return m_buffer.data(); }
    qsizetype got() const { return qsizetype(m_got); }

private:
    void closePage()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_size = 0;
        m_got = 0;
        m_atEnd = false;
    }

    int openBeneath(const QString& relative) const
    {
        constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
        const QByteArray name = QFile::encodeName(relative);
        if (m_rootFd >= 0) {
            open_how how{};
            how.flags = kFlags;
            how.resolve = RESOLVE_BENEATH;
            const int fd = int(::syscall(SYS_openat2, m_rootFd, name.constData(), &how, sizeof how));
            if (fd >= 0 || errno == ENOENT || errno == ENOTDIR || errno == EACCES)
                return fd;
            // Refused by the kernel's stricter walk (an absolute link, a
            // climb that comes back) or not offered: the real place decides.
        }
        const QByteArray path = QFile::encodeName(m_base) + '/' + name;
        char real[PATH_MAX];
        if (::realpath(path.constData(), real) == nullptr)
            return -1;
        const QByteArray root = QFile::encodeName(m_root) + '/';
        if (std::strncmp(real, root.constData(), size_t(root.size())) != 0)
            return -1;
        return ::open(real, kFlags | O_NOFOLLOW);
    }

    QString m_root;
    QString m_base;
    int m_rootFd = -1;
    int m_fd = -1;
    size_t m_size = 0;
    size_t m_got = 0;
    bool m_atEnd = false;
    std::vector<char> m_buffer;
};

// The part of a page read first: most pages that hold a common word show
// it there, and the rest of such a page is never read.
constexpr size_t kFirstPart = 4096;

bool searchPage(PageReader& reader, const PageMatcher& matcher, const QString& source, std::vector<char>& scratch)
{
    // The same routing the help window follows, so a search never reads a
    // file the window would refuse to show.
    if (help::classifySource(source) != help::SourceKind::HelpPath || !reader.open(source))
        return false;
    if (!reader.fill(kFirstPart))
        return false;
    if (!reader.atEnd() && matcher.partHolds(reader.bytes(), reader.got(), scratch))
        return true;
    return reader.fillAll() && matcher.holds(reader.bytes(), reader.got(), scratch);
}

}  // namespace

bool SearchPage(const QString& helpFolder, const QString& text, const QString& source)
{
    PageReader reader(helpFolder);
    std::vector<char> scratch;
    return searchPage(reader, PageMatcher(text), source, scratch);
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
    for (const pugi::xpath_node& found : pages) {
        const pugi::xml_node page = found.node();
        const QString name = attribute(page, "name");
        const QString source = attribute(page, "source");
        bool hit = name.contains(text, Qt::CaseInsensitive) ||
                   attribute(page, "key").contains(text, Qt::CaseInsensitive) ||
                   attribute(page, "desc").contains(text, Qt::CaseInsensitive);
        if (!hit && fullText)
            hit = searchPage(reader, matcher, source, scratch);
        if (hit)
            outcome.hits.append({name, source, text});
    }
    return outcome;
}

}  // namespace help
