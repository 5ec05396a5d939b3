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
    m_run = 0;
    m_line = 0;
    m_runs = 0;
    m_direction = 0;
    m_script = QChar::Script_Unknown;
}

void TextWeigher::change(qsizetype scale, qsizetype count)
{
    m_runs += count;
    m_out.paragraphRuns = std::max(m_out.paragraphRuns, m_runs * scale);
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
            m_run = 0;
            if (lineEndsParagraph)
                m_line = 0;
            continue;
        }
        lineEnds += joinedLineEnd ? 1 : 0;
        if (wrap == Wrap::OneLine)
            m_out.longestLine = std::max(m_out.longestLine, ++m_line * scale);
        marks(c, scale);
        const QChar::Script script = c.script();
        if ((c.isSpace() && wrap != Wrap::NoWrap && !joinsWords(c.unicode())) || c == u'\u200b' ||
            script == QChar::Script_Han || script == QChar::Script_Hiragana || script == QChar::Script_Katakana) {
            m_run = 0;  // a line may break here
        } else {
            ++m_run;
            m_out.longestRun = std::max(m_out.longestRun, m_run * scale);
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
            change(scale);
            break;
        default:
            break;
        }
        if (direction != 0) {
            if (m_direction != 0 && direction != m_direction)
                change(scale);
            m_direction = direction;
        }
        if (script > QChar::Script_Common) {
            if (m_script > QChar::Script_Common && script != m_script)
                change(scale);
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
