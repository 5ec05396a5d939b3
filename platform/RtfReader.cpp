#include "platform/RtfReader.h"

#include <QStringDecoder>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <vector>

namespace platform {

namespace {

// Windows-1252 differs from Latin-1 only in 0x80-0x9F; the five holes stay
// as their Latin-1 control codes and are dropped as controls later.
constexpr std::array<char16_t, 32> kCp1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Byte 0x93 takes entry 0x13 of the table, U+201C; bytes outside 0x80-0x9F keep their value.
char16_t fromCp1252(unsigned char c)
{
    if (c >= 0x80 && c <= 0x9F)
        return kCp1252High[c - 0x80];
    return c;
}

// Tab and line feed count as controls here too, so callers that want to keep them must test for
// them first.
bool isControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Control words that stand for one character; 0 for any other word.
char16_t symbolFor(const QByteArray& word)
{
    static const struct {
        const char* word;
        char16_t symbol;
    } kSymbols[] = {
        {"emdash", u'\u2014'},    {"endash", u'\u2013'},  {"bullet", u'\u2022'},
        {"lquote", u'\u2018'},    {"rquote", u'\u2019'},  {"ldblquote", u'\u201C'},
        {"rdblquote", u'\u201D'}, {"emspace", u'\u2003'}, {"enspace", u'\u2002'},
    };
    for (const auto& s : kSymbols)
        if (word == s.word)
            return s.symbol;
    return 0;
}

// Groups whose content is never text. A "\*" group is skipped as a whole too.
bool isSkippedDestination(const QByteArray& word)
{
    // Words are compared whole and with their case, so each variant, such as headerl beside
    // header, needs an entry of its own.
    static const char* const kSkipped[] = {"fonttbl",
                                           "colortbl",
                                           "stylesheet",
                                           "info",
                                           "pict",
                                           "object",
                                           "header",
                                           "headerl",
                                           "headerr",
                                           "headerf",
                                           "footer",
                                           "footerl",
                                           "footerr",
                                           "footerf",
                                           "footnote",
                                           "listtable",
                                           "listoverridetable",
                                           "rsidtbl",
                                           "generator",
                                           "xmlnstbl",
                                           "themedata",
                                           "colorschememapping",
                                           "latentstyles",
                                           "datastore",
                                           "fldinst",
                                           "filetbl",
                                           "revtbl",
                                           "pgdsctbl",
                                           "author",
                                           "operator",
                                           "title",
                                           "subject",
                                           "keywords",
                                           "comment",
                                           "doccomm",
                                           "nonshppict",
                                           "private",
                                           "fchars",
                                           "lchars",
                                           "bkmkstart",
                                           "bkmkend",
                                           "pn",
                                           "mmathPr",
                                           "userprops",
                                           "company",
                                           "template"};
    return std::any_of(std::begin(kSkipped), std::end(kSkipped), [&](const char* s) { return word == s; });
}

// What an opening brace copies and the matching closing brace throws away: a change made inside a
// group ends with the group.
struct State {
    // Nothing sets this back to false, and inner groups inherit it, so a skipped group stays
    // silent down to its own closing brace.
    bool skip = false;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    // 24 half points are 12 points, shown as 12 pixels like plain text.
    int halfPoints = 24;
    int unicodeFallback = 1;  // \ucN: characters that stand in for each \uN
    Qt::Alignment align = Qt::AlignLeft;
    int leftIndent = 0;   // twips
    int firstIndent = 0;  // twips
    int spaceBefore = 0;  // twips
    int spaceAfter = 0;   // twips
};

// Deeper nesting than any word processor writes is read flat, so hostile
// input cannot make the reader's memory grow without bound.
constexpr std::size_t kMaxDepth = 512;

// Laying out one paragraph costs more than its length times a constant once
// it holds many format changes (a megabyte of them takes minutes). A longer
// paragraph goes on in a block of its own after a blank, so the document's
// layout grows with its size; on screen the paragraph wraps there early.
constexpr int kLongParagraph = 2000;

// Good for one run() only. It keeps a reference to the input, which must outlive it.
class Reader {
public:
    Reader(const QByteArray& in, QTextDocument& doc) : m_in(in), m_cursor(&doc) {}

    void run()
    {
        // One edit: the document is laid out once at the end, not again
        // after every run of text.
        m_cursor.beginEditBlock();
        // The document's own state. closeGroup() never pops this one, so st() has an element to
        // return throughout the run.
        m_stack.push_back(State{});
        const qsizetype n = m_in.size();
        while (m_pos < n) {
            const unsigned char c = static_cast<unsigned char>(m_in[m_pos]);
            if (c == '{') {
                ++m_pos;
                openGroup();
            } else if (c == '}') {
                ++m_pos;
                closeGroup();
            } else if (c == '\\') {
                ++m_pos;
                controlSequence();
            } else {
                ++m_pos;
                if (c == '\r' || c == '\n')
                    continue;
                if (c == '\t')
                    text(u'\t');
                else
                    fallbackOrText(fromCp1252(c));
            }
        }
        finish();
    }

private:
    State& st() { return m_stack.back(); }

    void openGroup()
    {
        m_pendingFallback = 0;
        if (m_stack.size() >= kMaxDepth) {
            // Only counted, so that the matching closing brace does not pop a state this group
            // never pushed. Until then, format changes act on the deepest state kept.
            ++m_flatDepth;
            return;
        }
        // The argument refers into the vector itself; the standard requires push_back to cope with
        // that even when it reallocates.
        m_stack.push_back(st());
    }

    void closeGroup()
    {
        m_pendingFallback = 0;
        if (m_flatDepth > 0) {
            --m_flatDepth;
            return;
        }
        // A stray closing brace must not drop the document's own state.
        if (m_stack.size() > 1)
            m_stack.pop_back();
    }

    void controlSequence()
    {
        const qsizetype n = m_in.size();
        if (m_pos >= n)
            return;
        const char c = m_in[m_pos];
        if (isLetter(c)) {
            controlWord();
            return;
        }
        ++m_pos;
        switch (c) {
        case '\\':
        case '{':
        case '}':
            fallbackOrText(char16_t(c));
            break;
        case '~':
            fallbackOrText(u'\u00A0');
            break;
        case '_':
            fallbackOrText(u'\u2011');
            break;
        case '-':
            break;  // optional hyphen
        case '*':
            st().skip = true;
            break;
        case '\'':
            hexEscape();
            break;
        case '\r':
        case '\n':
            // In a backslash followed by CR LF, the CR ends the paragraph here and run() then
            // passes over the LF, so the pair makes one paragraph.
            if (!consumeFallback())
                paragraph();
            break;
        default:
            consumeFallback();
            break;
        }
    }

    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    void controlWord()
    {
        const qsizetype n = m_in.size();
        const qsizetype start = m_pos;
        // A word is cut at 32 letters; what follows is read as text.
        while (m_pos < n && isLetter(m_in[m_pos]) && m_pos - start < 32)
            ++m_pos;
        const QByteArray word = m_in.mid(start, m_pos - start);
        bool hasParam = false;
        bool negative = false;
        long long value = 0;
        // A minus belongs to the word only with a digit after it: "\par-" ends a paragraph and
        // leaves the hyphen as text.
        if (m_pos < n && m_in[m_pos] == '-' && m_pos + 1 < n && isDigit(m_in[m_pos + 1])) {
            negative = true;
            ++m_pos;
        }
        int digits = 0;
        while (m_pos < n && isDigit(m_in[m_pos])) {
            hasParam = true;
            // Ten digits are counted and the rest only passed over, so value cannot overflow.
            // "\fs" with eleven nines gives 9999999999, which is clamped to 2147483647 below and
            // to 800 by the font size.
            if (digits++ < 10)
                value = value * 10 + (m_in[m_pos] - '0');
            ++m_pos;
        }
        // One blank ends the word and is part of it; a second one is text.
        if (m_pos < n && m_in[m_pos] == ' ')
            ++m_pos;
        value = std::clamp(negative ? -value : value, -2147483648LL, 2147483647LL);
        word_(word, hasParam, static_cast<int>(value));
    }

    void word_(const QByteArray& w, bool hasParam, int p)
    {
        State& s = st();
        if (w == "bin") {
            // Raw bytes follow; they are never text.
            const qsizetype skip = std::clamp<qsizetype>(hasParam ? p : 0, 0, m_in.size() - m_pos);
            m_pos += skip;
            return;
        }
        if (isSkippedDestination(w)) {
            s.skip = true;
            return;
        }
        if (w == "u" && hasParam) {
            unicode(p);
            return;
        }
        if (w == "uc") {
            s.unicodeFallback = std::clamp(hasParam ? p : 1, 0, 16);
            return;
        }
        // Inside the fallback of a \uN a control word stands for one character.
        if (consumeFallback())
            return;
        // \b and \b1 switch bold on, \b0 switches it off.
        const bool on = !hasParam || p != 0;
        // Tables are flattened: each cell ends in a tab and each row ends a paragraph, so a row of
        // A and B reads as A, tab, B, tab.
        if (w == "par" || w == "sect" || w == "page" || w == "row")
            paragraph();
        else if (w == "line")
            text(QChar::LineSeparator);
        else if (w == "tab" || w == "cell")
            text(u'\t');
        else if (w == "b")
            s.bold = on;
        else if (w == "i")
            s.italic = on;
        else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "uldash" || w == "ulth")
            s.underline = on;
        else if (w == "ulnone")
            s.underline = false;
        else if (w == "fs")
            s.halfPoints = hasParam ? std::clamp(p, 2, 800) : 24;
        else if (w == "plain") {
            // Resets the character format only; \pard below does the same for the paragraph's
            // settings and leaves the characters alone.
            s.bold = s.italic = s.underline = false;
            s.halfPoints = 24;
        } else if (w == "pard") {
            s.align = Qt::AlignLeft;
            s.leftIndent = s.firstIndent = s.spaceBefore = s.spaceAfter = 0;
        } else if (w == "ql")
            s.align = Qt::AlignLeft;
        else if (w == "qc")
            s.align = Qt::AlignHCenter;
        else if (w == "qr")
            s.align = Qt::AlignRight;
        else if (w == "qj")
            s.align = Qt::AlignJustify;
        else if (w == "li")
            s.leftIndent = std::clamp(p, -20000, 20000);
        else if (w == "fi")
            s.firstIndent = std::clamp(p, -20000, 20000);
        else if (w == "sb")
            s.spaceBefore = std::clamp(p, 0, 20000);
        else if (w == "sa")
            s.spaceAfter = std::clamp(p, 0, 20000);
        else if (const char16_t c = symbolFor(w))
            text(c);
        // Every other word (fonts, colours, page setup...) changes nothing shown.
    }

    // Reads the two digits after \', so \'e9 gives 14 * 16 + 9 = 233, an e with an acute accent. A
    // character that is no hex digit is not consumed: run() reads it next.
    void hexEscape()
    {
        int value = 0;
        for (int k = 0; k < 2; ++k) {
            if (m_pos >= m_in.size())
                return;
            const char h = m_in[m_pos];
            int d;
            if (h >= '0' && h <= '9')
                d = h - '0';
            else if (h >= 'a' && h <= 'f')
                d = h - 'a' + 10;
            else if (h >= 'A' && h <= 'F')
                d = h - 'A' + 10;
            else
                return;  // a broken escape shows nothing
            value = value * 16 + d;
            ++m_pos;
        }
        fallbackOrText(fromCp1252(static_cast<unsigned char>(value)));
    }

    void unicode(int p)
    {
        if (p < -32768 || p > 65535) {
            // No such UTF-16 unit: nothing to show, but its fallback still follows.
            m_pendingFallback = st().unicodeFallback;
            return;
        }
        // RTF writes units above 32767 as negative numbers: -10179 + 65536 is 55357, or 0xD83D, a
        // high surrogate. The unsigned form is taken as well.
        const char16_t unit = static_cast<char16_t>(p < 0 ? p + 65536 : p);
        m_pendingFallback = 0;
        if (QChar::isHighSurrogate(unit)) {
            dropLoneSurrogate();
            m_highSurrogate = unit;
        } else if (QChar::isLowSurrogate(unit)) {
            if (m_highSurrogate) {
                const char16_t high = m_highSurrogate;
                // Cleared before text() sees the high half; otherwise text() would take it for a
                // lone one and write U+FFFD in front of the pair.
                m_highSurrogate = 0;
                text(high);
                text(unit);
            } else {
                text(u'\uFFFD');
            }
        } else {
            text(unit);
        }
        m_pendingFallback = st().unicodeFallback;
    }

    // Puts U+FFFD where a high half without a partner stood. It must run before the next character
    // or block break is written, or the mark would land after it. It goes straight to appendChar()
    // because text() itself calls here.
    void dropLoneSurrogate()
    {
        if (m_highSurrogate) {
            m_highSurrogate = 0;
            appendChar(u'\uFFFD');
        }
    }

    // True when c was one of the characters standing in for the last \uN.
    bool consumeFallback()
    {
        if (m_pendingFallback > 0) {
            --m_pendingFallback;
            return true;
        }
        return false;
    }

    void fallbackOrText(char16_t c)
    {
        if (!consumeFallback())
            text(c);
    }

    void text(char16_t c)
    {
        if (st().skip)
            return;
        if (!QChar::isLowSurrogate(c))
            dropLoneSurrogate();
        // Tab lies below 0x20 and would be lost without its exception.
        if (c != u'\t' && c != QChar::LineSeparator && isControl(c))
            return;
        appendChar(c);
    }

    QTextCharFormat charFormat() const
    {
        const State& s = m_stack.back();
        QTextCharFormat f;
        f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(s.italic);
        f.setFontUnderline(s.underline);
        // The division drops a half: \fs23 gives 11 pixels. QTextCharFormat has a setter for
        // points only, so the pixel size goes in as a property.
        f.setProperty(QTextFormat::FontPixelSize, std::max(1, s.halfPoints / 2));
        return f;
    }

    QTextBlockFormat blockFormat() const
    {
        const State& s = m_stack.back();
        // Twips to pixels: 20 twips to a point, one point to a pixel.
        QTextBlockFormat b;
        b.setAlignment(s.align);
        // A negative left indent is cut to 0, while the first line's may stay negative for a
        // hanging indent: \li720\fi-360 gives a margin of 36 and an indent of -18.
        b.setLeftMargin(std::max(0, s.leftIndent) / 20.0);
        b.setTextIndent(s.firstIndent / 20.0);
        b.setTopMargin(s.spaceBefore / 20.0);
        b.setBottomMargin(s.spaceAfter / 20.0);
        return b;
    }

    // Gathers characters of one format so the cursor inserts them in one go. In "ab\b c" the bold
    // c finds another format in the run, so "ab" is inserted first and c begins a new run.
    void appendChar(char16_t c)
    {
        const QTextCharFormat f = charFormat();
        if (!m_run.isEmpty() && f != m_runFormat)
            flushRun();
        if (m_run.isEmpty())
            m_runFormat = f;
        m_run.append(QChar(c));
        ++m_blockLength;
        // From 2000 characters on the block ends at the next blank, which stays in it; text
        // without blanks is cut at 4000. The tests use >= because a cut can be refused inside a
        // surrogate pair: it is then made one character later, at 4001.
        if ((m_blockLength >= kLongParagraph && c == u' ') || m_blockLength >= 2 * kLongParagraph)
            continueParagraph();
    }

    // The rest of a long paragraph in a new block: the same format without
    // the space and indent that belong to the paragraph's start and end.
    void continueParagraph()
    {
        // Never between the two halves of a surrogate pair.
        if (!m_run.isEmpty() && m_run.back().isHighSurrogate())
            return;
        // The text so far must be in the document before insertBlock() moves the cursor on, or it
        // would end up in the new block.
        flushRun();
        QTextBlockFormat part = blockFormat();
        part.setBottomMargin(0);
        m_cursor.setBlockFormat(part);
        part = blockFormat();
        part.setTopMargin(0);
        part.setTextIndent(0);
        m_cursor.insertBlock(part, charFormat());
        m_blockLength = 0;
        // Tells closingFormat() that the block being filled is not the paragraph's start, so its
        // top space and indent stay at 0 when the paragraph ends.
        m_continued = true;
    }

    void flushRun()
    {
        if (m_run.isEmpty())
            return;
        m_cursor.insertText(m_run, m_runFormat);
        m_run.clear();
    }

    void paragraph()
    {
        if (st().skip)
            return;
        // The replacement mark goes into the run, so this must come before the flush to stay in
        // the paragraph that ends here.
        dropLoneSurrogate();
        flushRun();
        // The settings in force at the end count for the whole paragraph: "A\qc B\par" centres the
        // A as well. That is why the new block below starts with an empty format.
        m_cursor.setBlockFormat(closingFormat());
        m_cursor.insertBlock(QTextBlockFormat(), charFormat());
        m_blockLength = 0;
        m_continued = false;
    }

    // The format of the block a paragraph ends in.
    QTextBlockFormat closingFormat() const
    {
        QTextBlockFormat b = blockFormat();
        if (m_continued) {
            b.setTopMargin(0);
            b.setTextIndent(0);
        }
        return b;
    }

    void finish()
    {
        dropLoneSurrogate();
        flushRun();
        // The last paragraph may have no \par of its own, so its block is given its format here.
        // Input that does end in \par leaves an empty last block.
        m_cursor.setBlockFormat(m_stack.empty() ? QTextBlockFormat() : closingFormat());
        m_cursor.endEditBlock();
    }

    const QByteArray& m_in;
    QTextCursor m_cursor;
    // The next byte to read. run() steps past a brace or backslash before it calls the handler, so
    // each round of its loop moves on.
    qsizetype m_pos = 0;
    std::vector<State> m_stack;
    // Open groups beyond kMaxDepth that have no state on the stack.
    std::size_t m_flatDepth = 0;
    int m_pendingFallback = 0;
    // A high surrogate waiting for its low half; 0 when none is.
    char16_t m_highSurrogate = 0;
    // Text not yet in the document, all of it in m_runFormat.
    QString m_run;
    QTextCharFormat m_runFormat;
    int m_blockLength = 0;     // characters in the block being filled
    bool m_continued = false;  // that block goes on a paragraph begun before it
};

bool looksLikeRtf(const QByteArray& data)
{
    qsizetype i = 0;
    if (data.startsWith("\xEF\xBB\xBF"))
        i = 3;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    // Empty or shorter data gives fewer than five bytes and is taken for plain text.
    return data.mid(i, 5) == "{\\rtf";
}

void readPlainText(const QByteArray& data, QTextDocument& doc)
{
    // Stateless makes a sequence cut off at the end of the data an error, instead of something
    // kept for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(data);
    // Asked only after the conversion to QString, which does the decoding. One bad byte has the
    // whole text read again as Windows-1252, a character for each byte: a lone 0xE9 then shows as
    // an accented e.
    if (utf8.hasError()) {
        s.clear();
        s.reserve(data.size());
        for (char c : data)
            s.append(QChar(fromCp1252(static_cast<unsigned char>(c))));
    }
    // The pairs go first; with the lone CRs replaced first, each CR LF would become two line
    // breaks.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QString shown;
    shown.reserve(s.size());
    for (QChar c : s) {
        // Line feeds are kept because insertText() starts a new block at each.
        if (c == u'\n' || c == u'\t' || !isControl(c.unicode()))
            shown.append(c);
    }
    QTextCharFormat f;
    f.setProperty(QTextFormat::FontPixelSize, 12);
    QTextCursor cursor(&doc);
    cursor.insertText(shown, f);
}

}  // namespace

// Replaces whatever the document held. Switching undo off also clears its undo history; the
// caller's setting is put back at the end.
void readRtf(const QByteArray& rtf, QTextDocument& doc)
{
    doc.clear();
    // Loading is no edit the user could undo, and recording it costs as much
    // as the loading itself.
    const bool undo = doc.isUndoRedoEnabled();
    doc.setUndoRedoEnabled(false);
    if (looksLikeRtf(rtf))
        Reader(rtf, doc).run();
    else
        readPlainText(rtf, doc);
    doc.setUndoRedoEnabled(undo);
}

}  // namespace platform
