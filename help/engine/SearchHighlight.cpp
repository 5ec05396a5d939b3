#include "help/engine/SearchHighlight.h"

#include "help/engine/HtmlTokens.h"
#include "help/engine/PageReader.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace help {

QString ConvertSafeText(const QString& text) { return QRegularExpression::escape(text); }

namespace {

// Marks the hits of pattern in the text run html[from, to) and appends the run to out.
// The run is matched as Qt's reader shows it, references decoded, and a hit
// always covers whole references, so no mark can split one; a reference
// whose reading is uncertain matches nothing.
void markRun(QStringView html, qsizetype from, qsizetype to, const QRegularExpression& pattern, const QString& mark,
             QString& out)
{
    QString plain;
    std::vector<qsizetype> rawStart;
    std::vector<qsizetype> rawEnd;
    std::vector<bool> unmatchable;
    for (qsizetype i = from; i < to;) {
        HtmlReference r;
        if (html[i] == u'&')
            r = readReference(html, i);  // read as in the whole page: one never runs into a tag
        if (r.length == 0) {
            r.length = 1;
            r.text = html[i];
        } else if (r.uncertain) {
            r.text = QString(QChar::ObjectReplacementCharacter);
        }
        for (qsizetype k = 0; k < r.text.size(); ++k) {
            plain += r.text[k];
            rawStart.push_back(i);
            rawEnd.push_back(i + r.length);
            unmatchable.push_back(r.uncertain);
        }
        i += r.length;
    }
    qsizetype copied = from;
    auto hits = pattern.globalMatch(plain);
    while (hits.hasNext()) {
        const auto hit = hits.next();
        if (hit.capturedLength() == 0)
            continue;
        const qsizetype start = rawStart[hit.capturedStart()];
        if (start < copied || std::any_of(unmatchable.begin() + hit.capturedStart(),
                                          unmatchable.begin() + hit.capturedEnd(), [](bool u) { return u; }))
            continue;
        out += html.mid(copied, start - copied);
        out += mark;
        copied = rawEnd[hit.capturedEnd() - 1];
    }
    out += html.mid(copied, to - copied);
}

// The elements whose content Qt's reader keeps out of the page it shows.
bool hidesContent(const QString& element)
{
    return element == u"script" || element == u"style" || element == u"title" || element == u"head";
}

// Where the marking starts: the start tag of the body, or the page's start
// when it has none.
qsizetype markingStart(QStringView page)
{
    HtmlTokenizer tokens(page);
    HtmlToken token;
    while (tokens.next(token)) {
        if (token.kind == HtmlToken::Kind::StartTag && token.name == u"body")
            return token.begin;
    }
    return 0;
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
    const qsizetype start = markingStart(page);
    QString out;
    out.reserve(html.size() + html.size() / 8);
    HtmlTokenizer tokens(page);
    HtmlToken token;
    qsizetype copied = 0;  // the page up to here is in out
    QString hiddenBy;      // the element whose content is being passed over
    while (tokens.next(token)) {
        if (token.kind == HtmlToken::Kind::Text && token.begin >= start && hiddenBy.isEmpty()) {
            out += page.mid(copied, token.begin - copied);
            markRun(page, token.begin, token.end, pattern, mark, out);
            copied = token.end;
        } else if (token.kind == HtmlToken::Kind::StartTag && token.begin >= start && hiddenBy.isEmpty() &&
                   !token.closedAtOnce && hidesContent(token.name)) {
            hiddenBy = token.name;
        } else if (token.kind == HtmlToken::Kind::EndTag && token.name == hiddenBy) {
            hiddenBy.clear();
        } else if (token.kind == HtmlToken::Kind::Declaration) {
            // Qt skips the blanks after one; a mark there would show them.
            tokens.skipBlanks();
        }
    }
    out += page.mid(copied);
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
