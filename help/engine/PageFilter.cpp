#include "help/engine/PageFilter.h"

#include "help/engine/PageText.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace help {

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
        for (const auto& r : characterReferences()) {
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

bool matchesAt(const QByteArray& lower, const char* place)
{
    const char* needle = lower.constData();
    for (qsizetype j = 0; j < lower.size(); ++j) {
        if (asciiLower(place[j]) != needle[j])
            return false;
    }
    return true;
}

// The first place at or after from where the page's bytes, ASCII letters
// folded, hold the text. Sixteen places are tried at once by their first
// and last byte with the case bit set, and only those that pass both are
// compared whole.
qsizetype findFolded(const QByteArray& lower, const char* page, qsizetype size, qsizetype from)
{
    const qsizetype m = lower.size();
    qsizetype at = from;
#if defined(__SSE2__)
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i first = _mm_set1_epi8(char(lower[0] | 0x20));
    const __m128i last = _mm_set1_epi8(char(lower[m - 1] | 0x20));
    for (; at + m - 1 + 16 <= size; at += 16) {
        const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(page + at)), caseBit);
        const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(page + at + m - 1)), caseBit);
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (mask != 0) {
            const qsizetype candidate = at + std::countr_zero(mask);
            if (matchesAt(lower, page + candidate))
                return candidate;
            mask &= mask - 1;
        }
    }
#endif
    for (; at + m <= size; ++at) {
        if (matchesAt(lower, page + at))
            return at;
    }
    return -1;
}

bool strippedHolds(const QByteArray& lower, qsizetype size, ByteStripper& strip)
{
    strip.runTo(size);
    return containsBytes(strip.out(), strip.end(), lower);
}

// Only the stretches of the page up to each place its bytes hold the
// text are stripped, and only the output they add is searched. Over the
// first part of a page, false also where that part can't tell.
bool filteredHolds(const QByteArray& lower, const char* page, qsizetype size, qsizetype body, ByteStripper& strip)
{
    const qsizetype m = lower.size();
    qsizetype checked = 0;  // output searched so far
    for (qsizetype from = body;;) {
        const qsizetype at = findFolded(lower, page, size, from);
        if (at < 0 || !strip.runTo(at + m))
            return false;
        if (containsBytes(strip.out() + std::max<qsizetype>(0, checked - (m - 1)), strip.end(), lower))
            return true;
        checked = strip.end() - strip.out();
        from = strip.consumed() - m + 1;
    }
}

}  // namespace

PageMatcher::PageMatcher(const QString& text) : m_text(text)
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
bool PageMatcher::holds(const char* page, qsizetype size, std::vector<char>& scratch) const
{
    if (!m_ascii)
        return exactly(page, size);
    if (scratch.size() < size_t(size))
        scratch.resize(size_t(size));
    const qsizetype body = bodyStartBytes(page, size, true);
    ByteStripper strip(page, size, true, body, scratch.data());
    if (m_filtered ? filteredHolds(m_lower, page, size, body, strip) : strippedHolds(m_lower, size, strip))
        return true;
    // A Kelvin sign or long s in the page matches "k" or "s" only as Qt folds it.
    if (m_foldTarget && holdsFoldingBytes(page + body, size - body))
        return exactly(page, size);
    return false;
}

// Whether the first part of a page shows that the page holds the text;
// false leaves it to the whole page.
bool PageMatcher::partHolds(const char* part, qsizetype size, std::vector<char>& scratch) const
{
    if (!m_filtered)
        return false;
    const qsizetype body = bodyStartBytes(part, size, false);
    if (body < 0)
        return false;
    if (scratch.size() < size_t(size))
        scratch.resize(size_t(size));
    ByteStripper strip(part, size, false, body, scratch.data());
    return filteredHolds(m_lower, part, size, body, strip);
}

bool PageMatcher::exactly(const char* page, qsizetype size) const
{
    return StripHTML(QString::fromUtf8(page, size)).contains(m_text, Qt::CaseInsensitive);
}

bool pageHolds(const QByteArray& utf8Html, const QString& text)
{
    std::vector<char> scratch;
    return PageMatcher(text).holds(utf8Html.constData(), utf8Html.size(), scratch);
}
}  // namespace help
