#include "help/engine/SearchHighlight.h"

#include "help/engine/PageReader.h"
#include "help/engine/PageText.h"

#include <QRegularExpression>

#include <vector>

namespace help {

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
        if (tag.mid(1).startsWith(n, Qt::CaseInsensitive) && tag.size() > n.size() + 1) {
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

QString SearchHighlight(const QString& helpFolder, const QString& text, const QString& pageFile)
{
    if (pageFile.isEmpty())
        return {};
    const HelpFile page = readHelpFile(helpFolder, pageFile);
    return page.status == platform::ConfinedStatus::Ok ? highlightPage(text, QString::fromUtf8(page.bytes)) : QString();
}

}  // namespace help
