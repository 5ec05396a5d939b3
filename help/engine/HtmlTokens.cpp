/*
 * Cuts a page into text, start tags, end tags and declarations in one forward pass, without
 * building a tree. The position m_pos is the shared state: next() chooses a branch by the
 * character there, and word(), attributes() and reference() move it past what they consume.
 * readReference() does not touch that state and can be used alone. The tokenizer holds only a
 * view, so the page's string must outlive it. Token offsets count from the start of that view, so
 * a page cut by htmlAsQtReadsIt() has offsets into the cut part.
 */
#include "help/engine/HtmlTokens.h"

#include "help/engine/PageText.h"

#include <algorithm>
#include <array>
#include <utility>

namespace help {

namespace {

// Qt's blank: any separator or control blank, but not the paragraph separator.
bool isBlank(QChar c) { return c.isSpace() && c != QChar::ParagraphSeparator; }

bool isAsciiAlnum(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'); }

// The names decoded here, spelled as Qt spells them (it matches them
// exactly), and then the names of the help book's own reference table
// (PageText.h) wherever that table gives a name its standard character:
// Qt knows all of those, with the same character.
char32_t namedReference(QStringView name)
{
    static const std::array<std::pair<const char*, char16_t>, 18> names{{
        {"AMP", u'&'},
        {"GT", u'>'},
        {"LT", u'<'},
        {"QUOT", u'"'},
        {"amp", u'&'},
        {"apos", u'\''},
        {"emsp", u'\u2003'},
        {"ensp", u'\u2002'},
        {"gt", u'>'},
        {"lrm", u'\u200e'},
        {"lt", u'<'},
        {"nbsp", u'\u00a0'},
        {"quot", u'"'},
        {"rlm", u'\u200f'},
        {"shy", u'\u00ad'},
        {"thinsp", u'\u2009'},
        {"zwj", u'\u200d'},
        {"zwnj", u'\u200c'},
    }};
    // Compared with letter case, so "AMP" and "amp" need an entry each, and "Amp" is left to the
    // book's table.
    for (const auto& [n, c] : names)
        if (name == QLatin1String(n))
            return c;
    return standardBookReference(name);
}

// 128 to 159 as Windows-1252 reads them, as Qt's reader does.
constexpr std::array<char16_t, 32> kWindows1252{0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
                                                0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f,
                                                0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
                                                0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178};

}  // namespace

void HtmlTokenizer::skipBlanks()
{
    while (m_pos < m_html.size() && isBlank(m_html[m_pos]))
        ++m_pos;
}

void HtmlTokenizer::skipLineEnd()
{
    // A line end that is the very last character stays. The size is signed, so an empty page gives
    // -1 here and nothing is read.
    if (m_pos < m_html.size() - 1 && m_html[m_pos] == u'\n')
        ++m_pos;
}

HtmlReference readReference(QStringView html, qsizetype at)
{
    // html[at] is the "&".
    HtmlReference r;
    const qsizetype start = at + 1;
    qsizetype pos = start;
    qsizetype length = 0;
    bool failed = false;
    while (pos < html.size()) {
        const QChar c = html[pos++];
        // The count includes the ";": after eight characters it is the ninth and still accepted,
        // while a tenth character makes the "&" stand for itself.
        if (c.isSpace() || pos - start > 9) {
            failed = true;
            break;
        }
        if (c == u';')
            break;
        ++length;
    }
    if (failed || length == 0)
        return r;
    QStringView name = html.mid(start, length);
    if (const char32_t c = namedReference(name)) {
        r.text = QString::fromUcs4(&c, 1);
        // The span covers the "&" and the ";": "&amp;" gives 5.
        r.length = pos - at;
        return r;
    }
    if (name.size() > 1 && name[0] == u'#') {
        name = name.mid(1);
        int base = 10;
        if (name[0].toLower() == u'x') {
            name = name.mid(1);
            base = 16;
        }
        bool ok = false;
        uint code = name.toUInt(&ok, base);
        // This also catches "&#x;", where no digits are left after the "x".
        if (!ok)
            return r;
        r.length = pos - at;
        // "&#150;" has index 150 - 128 = 22 in the table and becomes 0x2013, an en dash.
        if (code >= 0x80 && code < 0xa0)
            code = kWindows1252[code - 0x80];
        if (code < 0x10000) {
            r.text = QString(QChar(char16_t(code)));
        } else if (code <= QChar::LastValidCodePoint) {
            const char32_t c32 = code;
            r.text = QString::fromUcs4(&c32, 1);
        } else {
            // Numbers past the last Unicode code point have no character, so a replacement stands
            // in and the result is marked uncertain.
            r.text = QString(QChar::ReplacementCharacter);
            r.uncertain = true;
        }
        return r;
    }
    if (name.size() <= 8 && name[0].isLetter() && std::all_of(name.begin(), name.end(), isAsciiAlnum)) {
        // Maybe one of the names Qt knows: what it reads there is not known here.
        r.length = pos - at;
        // A null text, unlike an empty one, tells reference() to give back the plain "&", while
        // the length still tells a direct caller how far the doubtful name reaches.
        r.text = QString();
        r.uncertain = true;
    }
    return r;
}

QString HtmlTokenizer::reference(bool* uncertain)
{
    // m_pos is just past the "&".
    const HtmlReference r = readReference(m_html, m_pos - 1);
    if (r.uncertain && uncertain)
        *uncertain = true;
    if (r.text.isNull())
        return QStringLiteral("&");  // the name after it is read as text
    // The "&" was already consumed, so one less than the span is left to skip.
    m_pos += r.length - 1;
    return r.text;
}

QString HtmlTokenizer::word(bool* uncertain)
{
    QString w;
    const qsizetype n = m_html.size();
    if (at(u'"')) {
        ++m_pos;
        while (m_pos < n) {
            const QChar c = m_html[m_pos++];
            if (c == u'"')
                break;
            if (c == u'&')
                w += reference(uncertain);
            else
                w += c;
        }
    } else if (at(u'\'')) {
        ++m_pos;
        while (m_pos < n) {
            const QChar c = m_html[m_pos++];
            // Qt lets a quote after a backslash stand inside the word.
            if (c == u'\'' && m_html[m_pos - 2] != u'\\')
                break;
            w += c;
        }
    } else {
        while (m_pos < n) {
            const QChar c = m_html[m_pos++];
            if (c == u'>' || (c == u'/' && at(u'>')) || c == u'<' || c == u'=' || c.isSpace()) {
                // The stopping character is put back, because the callers decide by it what comes
                // next. A "/" stops the word only right before ">": "br/>" gives "br", but "a/b"
                // stays whole. If the first character already stops it, the word is empty and
                // nothing is consumed.
                --m_pos;
                break;
            }
            if (c == u'&')
                w += reference(uncertain);
            else
                w += c;
        }
    }
    return w;
}

QStringList HtmlTokenizer::attributes()
{
    QStringList list;
    while (m_pos < m_html.size()) {
        skipBlanks();
        if (at(u'>') || at(u'/'))
            break;
        const QString key = word(nullptr).toLower();
        // An empty key can mean that word() did not move, as at a stray "=", so going on could
        // loop forever.
        if (key.isEmpty())
            break;
        // An attribute without "=" reads as "1", as in "<td nowrap>".
        QString value = QStringLiteral("1");
        skipBlanks();
        if (at(u'=')) {
            ++m_pos;
            skipBlanks();
            value = word(nullptr);
        }
        // Name and value are left out together, which keeps the list in pairs: alt="" leaves no
        // entry.
        if (value.isEmpty())
            continue;
        list << key << value;
    }
    return list;
}

bool HtmlTokenizer::next(HtmlToken& token)
{
    const qsizetype n = m_html.size();
    if (m_pos >= n)
        return false;
    // Clears what an earlier call left, so one token can be reused for the whole page.
    token = HtmlToken();
    token.begin = m_pos;
    if (m_html[m_pos] != u'<') {
        token.kind = HtmlToken::Kind::Text;
        while (m_pos < n && m_html[m_pos] != u'<') {
            const QChar c = m_html[m_pos++];
            if (c == u'&')
                token.text += reference(nullptr);
            else
                token.text += c;
        }
        token.end = m_pos;
        return true;
    }
    ++m_pos;
    skipBlanks();
    if (at(u'!')) {
        token.kind = HtmlToken::Kind::Declaration;
        ++m_pos;
        if (at(u'-') && at(u'-', 1)) {
            // The search starts after the opening dashes, so they cannot serve as part of the
            // closing mark: "<!-->" does not end there. An unclosed comment takes the rest of the
            // page.
            const qsizetype close = m_html.indexOf(u"-->", m_pos + 2);
            m_pos = close < 0 ? n : close + 3;
        } else {
            const qsizetype close = m_html.indexOf(u'>', m_pos);
            m_pos = close < 0 ? n : close + 1;
        }
        token.end = m_pos;
        return true;
    }
    if (at(u'/')) {
        token.kind = HtmlToken::Kind::EndTag;
        ++m_pos;
        token.name = word(&token.uncertainName).toLower().trimmed();
        const qsizetype close = m_html.indexOf(u'>', m_pos);
        m_pos = close < 0 ? n : close + 1;
        token.end = m_pos;
        return true;
    }
    token.kind = HtmlToken::Kind::StartTag;
    token.name = word(&token.uncertainName).toLower();
    if (m_pos < n && m_html[m_pos].isSpace())
        token.attributes = attributes();
    // Whatever the name and attributes left over is passed by here, even another "<": "<b<i>" is
    // one tag named "b". In "<br/>" this loop meets the "/" and sets the flag.
    while (m_pos < n && m_html[m_pos] != u'>') {
        if (m_html[m_pos] == u'/')
            token.closedAtOnce = true;
        ++m_pos;
    }
    // A tag cut off by the end of the page has no ">" to step over, so the position is held at the
    // page's size.
    m_pos = std::min(m_pos + 1, n);
    token.end = m_pos;
    return true;
}

QString htmlAsQtReadsIt(const QString& html)
{
    const qsizetype start = html.indexOf(QLatin1String("<!--StartFragment-->"));
    if (start < 0)
        return html;
    static const QLatin1String qt3Header("<meta name=\"qrichtext\" content=\"1\" />");
    const qsizetype end = html.indexOf(QLatin1String("<!--EndFragment-->"));
    // An end marker that is absent (-1) or comes before the start marker is ignored, and the part
    // runs to the end of the page. The start marker stays in the part and is later read as a
    // declaration.
    QString part = start < end ? html.mid(start, end - start) : html.mid(start);
    // The header is looked for in the whole page and put back in front, since cutting at the start
    // marker drops one that stood before it.
    if (html.contains(qt3Header))
        part.prepend(qt3Header);
    return part;
}

}  // namespace help
