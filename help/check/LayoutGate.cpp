#include "help/check/LayoutGate.h"

#include "help/check/ResourceValue.h"
#include "help/engine/PageReader.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QImageReader>
#include <QTextDocument>

#include <algorithm>

namespace help {

LayoutGate::LayoutGate(QObject* parent) : QObject(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kResizeSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &LayoutGate::checkLayout);
    connect(&m_check, &PageLayoutCheck::finished, this, &LayoutGate::checked);
}

void LayoutGate::setState(State state, std::unique_ptr<CheckedPage> pending)
{
    m_state = state;
    m_pending = std::move(pending);
}

void LayoutGate::setLimits(qint64 cpuMs, qint64 memoryBytes)
{
    m_cpuMs = cpuMs;
    m_memoryBytes = memoryBytes;
}

void LayoutGate::setProgram(const QString& program, const QStringList& arguments)
{
    cancel();
    m_check.setProgram(program, arguments);
}

check::Settings LayoutGate::settingsFor(const CheckedPage& page) const
{
    check::Settings settings;
    settings.font = page.font.toString();
    settings.dpi = m_dpi;
    settings.textWidth = page.width;
    settings.cpuMs = m_cpuMs;
    settings.memoryBytes = m_memoryBytes;
    settings.html = page.html;
    settings.baseUrl = QUrl::fromLocalFile(page.file).toString(QUrl::FullyEncoded);
    return settings;
}

QByteArray LayoutGate::verdictKey(const CheckedPage& page) const
{
    // Everything the check was given but the resources, which are known
    // only once the check asked for them: they are kept with the verdict.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(check::encode(settingsFor(page)));
    hash.addData(page.content.toUtf8());
    return hash.result();
}

QByteArray LayoutGate::resourcesHash(const std::vector<Served>& served)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const Served& r : served) {
        hash.addData(check::encode(r.request));
        hash.addData(check::encode(r.answer));
    }
    return hash.result();
}

void LayoutGate::load(std::unique_ptr<CheckedPage> page)
{
    cancel();
    const auto known = m_verdicts.constFind(verdictKey(*page));
    if (known != m_verdicts.constEnd()) {
        // Passed before: shown at once when every resource it pulled in is
        // read again the same, within a fresh budget.
        for (const check::Request& r : known->requests)
            page->served.push_back({r, answerResource(r.type, QUrl(r.url), page->use)});
        if (resourcesHash(page->served) == known->resources) {
            const QString file = page->shownFile();
            take(std::move(page), false);
            emit loadEnded(file, QString());
            return;
        }
        page->served.clear();
        page->use = {};
    }
    startCheck(std::move(page), State::CheckingPage);
}

void LayoutGate::startCheck(std::unique_ptr<CheckedPage> page, State state)
{
    CheckedPage* p = page.get();
    const check::Settings settings = settingsFor(*p);
    const QByteArray bytes = p->content.toUtf8();
    setState(state, std::move(page));
    ++m_checksStarted;
    PageLayoutCheck::Answerer answer;
    if (state == State::CheckingLayout) {
        // The page shown, laid out again: with what it was answered before,
        // as its document holds it.
        std::vector<Served> known = std::move(p->served);
        p->served.clear();
        answer = [p, known = std::move(known)](const check::Request& r) {
            check::Answer a;
            for (const Served& k : known)
                if (k.request.type == r.type && k.request.url == r.url)
                    a = k.answer;
            p->served.push_back({r, a});
            return a;
        };
    } else {
        answer = [this, p](const check::Request& r) {
            const check::Answer a = answerResource(r.type, QUrl(r.url), p->use);
            p->served.push_back({r, a});
            return a;
        };
    }
    m_check.start(settings, bytes, std::move(answer));
    emit checkStarted(p->shownFile());
}

QString LayoutGate::refusalReason(PageLayoutCheck::Outcome outcome) const
{
    using Outcome = PageLayoutCheck::Outcome;
    const QString program = QFileInfo(m_check.program()).fileName();
    switch (outcome) {
    case Outcome::Fits:
        return QString();
    case Outcome::TooLong:
        return QStringLiteral("it takes too long to lay out");
    case Outcome::TooMuchMemory:
        return QStringLiteral("it takes too much memory to lay out");
    case Outcome::NotFound:
        return program + QStringLiteral(" was not found beside the program");
    case Outcome::CannotRun:
        return program + QStringLiteral(" cannot be run");
    case Outcome::Failed:
        break;
    }
    return QStringLiteral("the check of its layout failed");
}

void LayoutGate::checked(const PageLayoutCheck::Finding& finding)
{
    if (m_state == State::Idle || !m_pending)
        return;
    m_lastCheck = finding;
    // A page taller than the view lays out would never finish laying out in
    // the view, however quickly the check added up its height.
    if (m_lastCheck.outcome == PageLayoutCheck::Outcome::Fits && !(m_lastCheck.height <= PageLayoutCheck::kMaxHeight))
        m_lastCheck.outcome = PageLayoutCheck::Outcome::TooLong;
    const State was = m_state;
    std::unique_ptr<CheckedPage> p = std::move(m_pending);
    setState(State::Idle);
    const bool fits = m_lastCheck.outcome == PageLayoutCheck::Outcome::Fits;
    if (fits) {
        // Only a pass is kept: a refusal for time or memory may have been a
        // busy machine's, and is checked again next time.
        if (m_verdicts.size() >= kMaxVerdicts)
            m_verdicts.clear();
        Verdict v;
        for (const Served& r : p->served)
            v.requests.push_back(r.request);
        v.resources = resourcesHash(p->served);
        m_verdicts.insert(verdictKey(*p), std::move(v));
    }
    const QString why = refusalReason(m_lastCheck.outcome);
    if (was == State::CheckingLayout) {
        if (fits) {
            m_refusedWidth = -1;
            m_kept = false;
            take(std::move(p), true);
            emit layoutChecked(true, QString(), QString());
        } else {
            m_refusedWidth = p->width;
            m_refusedFont = p->font;
            m_kept = true;
            emit layoutChecked(false,
                               p->width != m_shown->width ? QStringLiteral("Kept at its last width")
                                                          : QStringLiteral("Kept in its last font"),
                               why);
        }
    } else if (fits) {
        const QString file = p->shownFile();
        take(std::move(p), false);
        emit loadEnded(file, QString());
    } else if (!p->markedFrom.isEmpty()) {
        // The marks add an element for each hit, so a page that shows as it
        // is may be refused once marked: it is then shown without them.
        emit fallBack(p->markedFrom);
        return;
    } else {
        emit loadEnded(p->file, why);
    }
    checkLayout();
}

void LayoutGate::take(std::unique_ptr<CheckedPage> page, bool sameContent)
{
    Change change = Change::NewPage;
    if (sameContent && m_shown)
        change = page->font != m_shown->font ? Change::NewFont : Change::NewWidth;
    // A new page is laid out at the view's width: a width kept for the page
    // before is no more.
    const bool keptGoes = change == Change::NewPage && std::exchange(m_kept, false);
    m_shown = std::move(page);
    emit laidOut(*m_shown, change);
    if (keptGoes)
        emit layoutChecked(true, QString(), QString());
}

void LayoutGate::follow(int width, const QFont& font, bool resized)
{
    m_wanted = true;
    m_wantedWidth = width;
    m_wantedFont = font;
    if (resized)
        m_refusedWidth = -1;
    m_settle.start();
}

void LayoutGate::checkLayout()
{
    // Asked again when the check under way ends.
    if (m_state != State::Idle || !m_wanted)
        return;
    if (!m_shown) {
        emit blankAt(m_wantedWidth, m_wantedFont);
        return;
    }
    if (m_wantedWidth == m_shown->width && m_wantedFont == m_shown->font) {
        // Back at the page's own width: what was kept is no more.
        if (std::exchange(m_kept, false))
            emit layoutChecked(true, QString(), QString());
        return;
    }
    if (m_wantedWidth == m_refusedWidth && m_wantedFont == m_refusedFont)
        return;
    auto page = std::make_unique<CheckedPage>(*m_shown);
    page->width = m_wantedWidth;
    page->font = m_wantedFont;
    const auto known = m_verdicts.constFind(verdictKey(*page));
    if (known != m_verdicts.constEnd() && resourcesHash(page->served) == known->resources) {
        m_refusedWidth = -1;
        m_kept = false;
        take(std::move(page), true);
        emit layoutChecked(true, QString(), QString());
        return;
    }
    startCheck(std::move(page), State::CheckingLayout);
}

void LayoutGate::cancel()
{
    // A dropped check of the page shown at a new width or font is asked
    // again, unless a load takes its place.
    const bool layout = m_state == State::CheckingLayout;
    m_check.cancel();
    setState(State::Idle);
    if (layout)
        m_settle.start();
}

void LayoutGate::warm(const QFont& font, int width)
{
    CheckedPage page;
    page.font = font;
    page.width = width;
    m_check.warm(settingsFor(page));
}

void LayoutGate::end()
{
    m_settle.stop();
    setState(State::Idle);
    m_check.stop();
}

QVariant LayoutGate::resourceFor(int type, const QUrl& url) const
{
    // Answered exactly as the check was, from what was read for it: a
    // resource the check was not asked for is refused.
    const QString wanted = url.toString(QUrl::FullyEncoded);
    if (m_shown)
        for (const Served& r : m_shown->served)
            if (r.request.type == type && r.request.url == wanted)
                return check::resourceValue(type, r.answer.given, r.answer.data);
    return check::resourceValue(type, false, QByteArray());
}

check::Answer LayoutGate::answerResource(int type, const QUrl& url, ResourceUse& use) const
{
    // Everything a page pulls in comes from the help folder or not at all. A
    // refusal is a value of the kind asked for (check::resourceValue): on a
    // null answer the document reads the file itself, and on a null picture
    // Qt's image handler loads the name as a path of its own.
    const bool picture = type == QTextDocument::ImageResource;
    const bool text = type == QTextDocument::StyleSheetResource || type == QTextDocument::HtmlResource;
    if (!url.isLocalFile())
        return {};
    // Every distinct URL is asked for once; the same file under many URLs
    // is as many resources, since Qt keeps and lays out each on its own.
    if (++use.resources > kMaxResources)
        return {};
    qint64 left = std::min(kMaxResourceBytes - use.bytes, kMaxHelpFileBytes);
    if (text)
        left = std::min(left, kMaxSheetBytes - use.sheetBytes);
    const HelpFile read = readHelpFile(m_helpFolder, url.toLocalFile(), left);
    if (read.status != platform::ConfinedStatus::Ok)
        return {};
    use.bytes += read.bytes.size();
    if (type == QTextDocument::StyleSheetResource) {
        // Qt parses a sheet anew for each URL it is named by, and follows
        // each @import rule by searching the sheets it has already read.
        const int imports = int(QString::fromUtf8(read.bytes).count(QLatin1String("@import"), Qt::CaseInsensitive));
        if (imports > kMaxImports - use.imports)
            return {};
        use.sheetBytes += read.bytes.size();
        use.imports += imports;
    } else if (picture) {
        // The size is read from the picture's header, so one too big for
        // what is left is never decoded; one whose header gives none is not
        // decoded either.
        QBuffer buffer;
        buffer.setData(read.bytes);
        QImageReader reader(&buffer);
        const QSize declared = reader.size();
        const qint64 pixels = declared.isValid() ? qint64(declared.width()) * declared.height() : -1;
        if (pixels < 0 || pixels > kMaxPixels - use.pixels)
            return {};
        use.pixels += pixels;
    }
    return {true, read.bytes};
}

}  // namespace help
