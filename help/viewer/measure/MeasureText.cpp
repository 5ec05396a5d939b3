#include "help/viewer/measure/MeasureText.h"

#include <algorithm>

namespace help::measure {

namespace {

// Characters the line layout never breaks at, spaces among them: a run
// joined by them is one word to it.
bool joinsWords(char32_t c)
{
    return c == 0x00a0 || c == 0x2007 || c == 0x2011 || c == 0x202f || c == 0x2060 || c == 0xfeff;
}

// What a change of format or script inside a run costs the layout, in
// characters of the run (Qt looks up the piece's font for every line it
// reads the run for): a change between every two letters of a run of 16,000
// took 0.36 s, 60 runs of 2,000 such letters in one paragraph 1.3 s.
constexpr qsizetype kRunPieceCost = 32;
// What a piece of a paragraph costs the reader that places a picture after
// it, in characters (each piece is shaped and looked up anew).
constexpr qsizetype kPicturePieceCost = 4;

}  // namespace

bool keepsLinesWhole(const QString& style)
{
    const QString lower = style.toLower();
    if (lower.contains(QLatin1String("nowrap")))
        return true;
    const qsizetype property = lower.indexOf(QLatin1String("white-space"));
    if (property < 0)
        return false;
    QStringView rest = QStringView(lower).mid(property + 11).trimmed();
    if (!rest.startsWith(u':'))
        return false;
    rest = rest.mid(1).trimmed();
    return rest.startsWith(QLatin1String("pre")) && !rest.startsWith(QLatin1String("pre-"));
}

void TextWeigher::newParagraph()
{
    endRun();
    m_paragraphCharacters = 0;
    m_paragraphPieces = 0;
    m_direction = 0;
    m_script = QChar::Script_Unknown;
}

void TextWeigher::newPiece(qsizetype scale)
{
    ++m_paragraphPieces;
    if (m_run == 0)
        return;
    ++m_runPieces;
    m_out.runWork += kRunPieceCost * m_run * scale;
}

void TextWeigher::extendRun(qsizetype scale)
{
    // (n + 1)^2 - n^2 for the run's length, and its pieces once more.
    ++m_run;
    m_out.runWork += (2 * m_run - 1 + kRunPieceCost * m_runPieces) * scale;
}

void TextWeigher::endRun()
{
    m_run = 0;
    m_runPieces = 0;
}

void TextWeigher::change(qsizetype scale) { newPiece(scale); }

void TextWeigher::picture(qsizetype scale)
{
    m_out.pictureWork += m_paragraphCharacters + kPicturePieceCost * m_paragraphPieces;
    newPiece(scale);
    extendRun(scale);
    ++m_paragraphCharacters;
    m_out.characters += scale;
}

void TextWeigher::lineBreak(qsizetype scale)
{
    newPiece(scale);
    endRun();
    ++m_paragraphCharacters;
    m_out.characters += scale;
}

qsizetype TextWeigher::text(QStringView text, qsizetype scale, bool lineEndsParagraph, Wrap wrap)
{
    qsizetype lineEnds = 0;
    m_out.characters += text.size() * scale;
    for (QChar c : text) {
        const bool joinedLineEnd = c == u'\n' && wrap == Wrap::NoWrap && !lineEndsParagraph;
        if ((c == u'\n' || c == QChar::ParagraphSeparator) && !joinedLineEnd) {
            ++lineEnds;
            if (lineEndsParagraph || c == QChar::ParagraphSeparator)
                newParagraph();
            endRun();
            if (lineEndsParagraph)
                continue;
        }
        lineEnds += joinedLineEnd ? 1 : 0;
        ++m_paragraphCharacters;
        marks(c, scale);
        const QChar::Script script = c.script();
        // Scripts written without spaces between words are broken into lines
        // by a dictionary, many times dearer than a letter of other scripts.
        if (script == QChar::Script_Thai || script == QChar::Script_Lao || script == QChar::Script_Khmer ||
            script == QChar::Script_Myanmar)
            m_out.dictionaryCharacters += scale;
        if (wrap == Wrap::OneLine) {
            // Never wrapped: Qt reads the line once, whatever its runs (a
            // line of 1,600,000 characters takes 0.3 s).
        } else if ((c.isSpace() && wrap != Wrap::NoWrap && !joinsWords(c.unicode())) || c == u'\u200b' ||
                   c == QChar::LineSeparator || script == QChar::Script_Han || script == QChar::Script_Hiragana ||
                   script == QChar::Script_Katakana) {
            endRun();  // a line may break here
        } else {
            extendRun(scale);
        }
        int direction = 0;
        switch (c.direction()) {
        case QChar::DirL:
            direction = 1;
            break;
        case QChar::DirR:
        case QChar::DirAL:
            direction = 2;
            break;
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            newPiece(scale);
            break;
        default:
            break;
        }
        if (direction != 0) {
            if (m_direction != 0 && direction != m_direction)
                newPiece(scale);
            m_direction = direction;
        }
        if (script > QChar::Script_Common) {
            if (m_script > QChar::Script_Common && script != m_script)
                newPiece(scale);
            m_script = script;
        }
    }
    return lineEnds;
}

void TextWeigher::marks(QChar c, qsizetype scale)
{
    char32_t code = c.unicode();
    if (c.isLowSurrogate() && m_highSurrogate != 0)
        code = QChar::surrogateToUcs4(m_highSurrogate, c.unicode());
    m_highSurrogate = c.isHighSurrogate() ? c.unicode() : 0;
    if (m_highSurrogate != 0)
        return;
    if (!QChar::isMark(code)) {
        m_marks = 0;
        return;
    }
    m_out.characters += scale;
    m_out.clusterMarks = std::max(m_out.clusterMarks, ++m_marks);
}

}  // namespace help::measure
