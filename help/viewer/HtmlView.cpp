#include "help/viewer/HtmlView.h"

#include "help/check/ResourceValue.h"
#include "help/engine/HelpRouting.h"
#include "help/engine/PageReader.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMouseEvent>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <functional>

namespace {

QString mediaPage(const QString& what, const QString& file)
{
    return "<html><body><p>" + what + " <b>" + QFileInfo(file).fileName().toHtmlEscaped() +
           "</b> can't be played here.</p></body></html>";
}

}  // namespace

HtmlView::HtmlView(QWidget* parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // A scroll bar that comes only when a page needs it narrows the page once
    // it is laid out, and the whole page is laid out again at that width: two
    // or three layouts of every long page instead of one.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Laid out at the width the check passed, not the widget's.
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    setLineWrapColumnOrWidth(wantedWidth());
    m_settle.setSingleShot(true);
    m_settle.setInterval(kResizeSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &HtmlView::checkLayout);
    connect(&m_check, &help::PageLayoutCheck::finished, this, &HtmlView::checked);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // The raw href: Qt's QUrl lowers the scheme and decodes escapes, which
        // would change what the link says. A keyboard activation has no press.
        QString href = m_pressedHref;
        if (href.isEmpty())
            href = textCursor().charFormat().anchorHref();
        if (href.isEmpty())
            href = url.toString();
        m_pressedHref.clear();
        emit linkRequested(href);
    });
}

QString HtmlView::hrefUnder(const QPoint& viewportPos) const { return anchorAt(viewportPos); }

void HtmlView::mousePressEvent(QMouseEvent* event)
{
    m_pressedHref = hrefUnder(event->position().toPoint());
    QTextBrowser::mousePressEvent(event);
}

void HtmlView::mouseMoveEvent(QMouseEvent* event)
{
    const QString href = hrefUnder(event->position().toPoint());
    if (href != m_hoverHref) {
        m_hoverHref = href;
        emit statusChanged(href);
    }
    QTextBrowser::mouseMoveEvent(event);
}

void HtmlView::leaveEvent(QEvent* event)
{
    if (!m_hoverHref.isEmpty()) {
        m_hoverHref.clear();
        emit statusChanged(QString());
    }
    QTextBrowser::leaveEvent(event);
}

bool HtmlView::shown(const QString& file) const { return !file.isEmpty() && QDir::cleanPath(file) == m_lastShown; }

void HtmlView::finish(const QString& file)
{
    m_lastShown = file.isEmpty() ? QString() : QDir::cleanPath(file);
    // A load that failed leaves the page shown, and with it the file that
    // its relative links resolve against.
    if (!file.isEmpty())
        m_currentFile = file;
    emit documentComplete(file.isEmpty() ? QUrl() : QUrl::fromLocalFile(file));
}

help::check::Settings HtmlView::settingsFor(const Page& page) const
{
    help::check::Settings settings;
    settings.font = page.font.toString();
    settings.dpi = logicalDpiY();
    settings.textWidth = page.width;
    settings.cpuMs = m_checkCpuMs;
    settings.memoryBytes = m_checkMemoryBytes;
    settings.html = page.html;
    settings.baseUrl = QUrl::fromLocalFile(page.file).toString(QUrl::FullyEncoded);
    return settings;
}

QByteArray HtmlView::verdictKey(const Page& page) const
{
    // Everything the check was given but the resources, which are known
    // only once Qt asked for them: they are kept with the verdict.
    const help::check::Settings s = settingsFor(page);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(help::check::encode(s));
    hash.addData(page.content.toUtf8());
    return hash.result();
}

QByteArray HtmlView::resourcesHash(const std::vector<Served>& served)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const Served& r : served) {
        hash.addData(help::check::encode(r.request));
        hash.addData(help::check::encode(r.answer));
    }
    return hash.result();
}

HtmlView::Road HtmlView::showPage(const QString& content, const QString& file, bool html, const QString& markedFrom)
{
    auto page = std::make_unique<Page>();
    page->content = content;
    page->file = file;
    page->html = html;
    page->markedFrom = markedFrom;
    page->font = font();
    page->width = wantedWidth();
    const auto known = m_verdicts.constFind(verdictKey(*page));
    if (known != m_verdicts.constEnd()) {
        // Passed before: shown at once when every resource it pulled in is
        // read again the same, within a fresh budget.
        for (const help::check::Request& r : known->requests)
            page->served.push_back({r, answerResource(r.type, QUrl(r.url), page->use)});
        if (resourcesHash(page->served) == known->resources) {
            display(std::move(page));
            return Road::Shown;
        }
        page->served.clear();
        page->use = {};
    }
    startCheck(std::move(page), false);
    return Road::Checking;
}

void HtmlView::startCheck(std::unique_ptr<Page> page, bool relayout)
{
    Page* p = page.get();
    const help::check::Settings settings = settingsFor(*p);
    const QByteArray bytes = p->content.toUtf8();
    m_pending = std::move(page);
    m_pendingRelayout = relayout;
    ++m_checksStarted;
    help::PageLayoutCheck::Answerer answer;
    if (relayout) {
        // The page shown, laid out again: with what it was answered before,
        // as its document holds it.
        std::vector<Served> known = std::move(p->served);
        p->served.clear();
        answer = [p, known = std::move(known)](const help::check::Request& r) {
            help::check::Answer a;
            for (const Served& k : known)
                if (k.request.type == r.type && k.request.url == r.url)
                    a = k.answer;
            p->served.push_back({r, a});
            return a;
        };
    } else {
        answer = [this, p](const help::check::Request& r) {
            const help::check::Answer a = answerResource(r.type, QUrl(r.url), p->use);
            p->served.push_back({r, a});
            return a;
        };
    }
    m_check.start(settings, bytes, std::move(answer));
    emit checkStarted(p->markedFrom.isEmpty() ? p->file : p->markedFrom);
}

QString HtmlView::refusalReason(help::PageLayoutCheck::Outcome outcome) const
{
    using Outcome = help::PageLayoutCheck::Outcome;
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

void HtmlView::checked(const help::PageLayoutCheck::Finding& finding)
{
    if (!m_pending)
        return;
    m_lastCheck = finding;
    // A page taller than the view lays out would never finish laying out in
    // the view, however quickly the check added up its height.
    if (m_lastCheck.outcome == help::PageLayoutCheck::Outcome::Fits &&
        !(m_lastCheck.height <= help::PageLayoutCheck::kMaxHeight))
        m_lastCheck.outcome = help::PageLayoutCheck::Outcome::TooLong;
    std::unique_ptr<Page> p = std::move(m_pending);
    const bool relayout = std::exchange(m_pendingRelayout, false);
    const bool fits = m_lastCheck.outcome == help::PageLayoutCheck::Outcome::Fits;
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
    if (relayout) {
        if (fits) {
            m_refusedWidth = -1;
            takeLayout(std::move(p));
            emit layoutChecked(true, QString());
        } else {
            m_refusedWidth = p->width;
            m_refusedFont = p->font;
            emit layoutChecked(false, (p->width != layoutWidth() ? QStringLiteral("Kept at its last width, because ")
                                                                 : QStringLiteral("Kept in its last font, because ")) +
                                          why + ".");
        }
        checkLayout();
        return;
    }
    if (fits) {
        const QString shownFile = p->markedFrom.isEmpty() ? p->file : p->markedFrom;
        display(std::move(p));
        finish(shownFile);
        checkLayout();
        return;
    }
    if (!p->markedFrom.isEmpty()) {
        // The marks add an element for each hit, so a page that shows as it
        // is may be refused once marked: it is then shown without them.
        LoadPage(p->markedFrom);
        return;
    }
    emit error(kTooComplex, "The file is not shown, because " + why + ": " + p->file);
    finish(QString());
    checkLayout();
}

void HtmlView::display(std::unique_ptr<Page> page)
{
    // The document is emptied first, so that neither the old page is laid
    // out at the new width nor the new one at the old.
    m_shown = std::move(page);
    m_resourceUse = m_shown->use;
    if (lineWrapColumnOrWidth() != m_shown->width || document()->defaultFont() != m_shown->font) {
        clear();
        document()->setDefaultFont(m_shown->font);
        setLineWrapColumnOrWidth(m_shown->width);
    }
    document()->setBaseUrl(QUrl::fromLocalFile(m_shown->file));
    if (m_shown->html)
        setHtml(m_shown->content);
    else
        setPlainText(m_shown->content);
}

void HtmlView::takeLayout(std::unique_ptr<Page> page)
{
    if (!m_shown || page->font != m_shown->font) {
        // A new font is laid out afresh at its width: the document's own font
        // change would lay it out once more at the old width first.
        const int top = cursorForPosition(QPoint(0, 0)).position();
        display(std::move(page));
        const QTextBlock block = document()->findBlock(top);
        if (block.isValid())
            verticalScrollBar()->setValue(int(document()->documentLayout()->blockBoundingRect(block).top()));
        return;
    }
    // Only the width: the document is laid out again at it as the check did.
    m_shown = std::move(page);
    m_resourceUse = m_shown->use;
    setLineWrapColumnOrWidth(m_shown->width);
}

int HtmlView::wantedWidth() const
{
    // The viewport's width, read from the widget's own: a hidden view lays
    // its viewport out only when shown. The scroll bar is always there.
    return std::max(1, contentsRect().width() - verticalScrollBar()->sizeHint().width());
}

bool HtmlView::checkingLayout() const { return m_pending && m_pendingRelayout; }

void HtmlView::checkLayout()
{
    // Asked again when the check under way ends; a hidden view has no
    // width of its own to follow until it is shown.
    if (m_pending || !isVisible())
        return;
    const int width = wantedWidth();
    if (!m_shown) {
        // Nothing laid out: an empty document takes any width and font at once.
        if (document()->isEmpty()) {
            document()->setDefaultFont(font());
            setLineWrapColumnOrWidth(width);
        }
        return;
    }
    if (width == m_shown->width && font() == m_shown->font)
        return;
    if (width == m_refusedWidth && font() == m_refusedFont)
        return;
    auto page = std::make_unique<Page>(*m_shown);
    page->width = width;
    page->font = font();
    const auto known = m_verdicts.constFind(verdictKey(*page));
    if (known != m_verdicts.constEnd() && resourcesHash(page->served) == known->resources) {
        m_refusedWidth = -1;
        takeLayout(std::move(page));
        emit layoutChecked(true, QString());
        return;
    }
    startCheck(std::move(page), true);
}

void HtmlView::showEvent(QShowEvent* event)
{
    QTextBrowser::showEvent(event);
    m_settle.start();
}

void HtmlView::resizeEvent(QResizeEvent* event)
{
    // The page keeps the width it is laid out at (QTextEdit lays out again
    // only when the width follows the widget's); the new width is checked
    // once the resizing has stopped there.
    QTextBrowser::resizeEvent(event);
    m_refusedWidth = -1;
    m_settle.start();
}

void HtmlView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
        // QTextEdit would lay the page out again in the new font at once:
        // the document keeps its font until the check passed the new one.
        QAbstractScrollArea::changeEvent(event);
        m_settle.start();
        return;
    }
    QTextBrowser::changeEvent(event);
}

void HtmlView::setCheckLimits(qint64 cpuMs, qint64 memoryBytes)
{
    m_checkCpuMs = cpuMs;
    m_checkMemoryBytes = memoryBytes;
}

void HtmlView::setCheckProgram(const QString& program, const QStringList& arguments)
{
    cancelCheck();
    m_check.setProgram(program, arguments);
}

void HtmlView::warmCheck()
{
    Page page;
    page.font = font();
    page.width = wantedWidth();
    m_check.warm(settingsFor(page));
}

void HtmlView::endChecks()
{
    m_settle.stop();
    m_pending.reset();
    m_pendingRelayout = false;
    m_check.stop();
}

bool HtmlView::checking(const QString& file) const
{
    if (!m_pending || m_pendingRelayout)
        return false;
    const QString of = m_pending->markedFrom.isEmpty() ? m_pending->file : m_pending->markedFrom;
    return file.isEmpty() || QDir::cleanPath(file) == QDir::cleanPath(of);
}

void HtmlView::cancelCheck()
{
    // A dropped check of the page shown at a new width is asked again
    // unless a load takes its place.
    if (std::exchange(m_pendingRelayout, false))
        m_settle.start();
    m_check.cancel();
    m_pending.reset();
}

void HtmlView::LoadPage(const QString& file)
{
    cancelCheck();
    const help::ResolvedPath checked = help::checkInsideFolder(m_helpFolder, file);
    if (checked.status == help::ResolvedPath::Status::Refused) {
        emit error(kOutsideHelpFolder, "The file lies outside the help folder: " + file);
        finish(QString());
        return;
    }
    if (checked.status != help::ResolvedPath::Status::Ok) {
        emit error(kNotFound, "The file was not found: " + file);
        finish(QString());
        return;
    }
    const QString path = checked.path;
    Road road = Road::Shown;
    switch (help::fileKind(path)) {
    case help::FileKind::Picture: {
        // Shown on a page of its own; a file that is no picture shows as a missing one.
        const QString src = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toHtmlEscaped();
        road = showPage("<html><body><p><img src=\"" + src + "\"></p></body></html>", path, true);
        break;
    }
    case help::FileKind::Movie:
        road = showPage(mediaPage("The movie", path), path, true);
        break;
    case help::FileKind::Sound:
        road = showPage(mediaPage("The sound", path), path, true);
        break;
    case help::FileKind::Text:
    case help::FileKind::Page:
    case help::FileKind::None: {
        const help::HelpFile read = help::readHelpFile(m_helpFolder, path);
        if (read.status != platform::ConfinedStatus::Ok) {
            emit error(kUnreadable, "The file could not be read: " + path);
            finish(QString());
            return;
        }
        road = showPage(QString::fromUtf8(read.bytes), path, help::fileKind(path) == help::FileKind::Page);
        break;
    }
    }
    if (road != Road::Checking)
        finish(road == Road::Shown ? path : QString());
}

void HtmlView::LoadPage(const QString& html, const QString& baseFile)
{
    // The marks add an element for each hit, so a page that shows as it is
    // may be refused once marked (a page of many short hits): the page is
    // then shown without its marks.
    cancelCheck();
    switch (showPage(html, baseFile, true, baseFile)) {
    case Road::Shown:
        finish(baseFile);
        break;
    case Road::Refused:
        LoadPage(baseFile);
        break;
    case Road::Checking:
        break;
    }
}

QVariant HtmlView::loadResource(int type, const QUrl& name)
{
    // The document is answered exactly as the check was, from what was read
    // for it, and asks for nothing more of the disk: a resource the check
    // was not asked for is refused.
    QUrl url = name;
    if (url.isRelative())
        url = document()->baseUrl().resolved(url);
    const QString wanted = url.toString(QUrl::FullyEncoded);
    if (m_shown)
        for (const Served& r : m_shown->served)
            if (r.request.type == type && r.request.url == wanted)
                return help::check::resourceValue(type, r.answer.given, r.answer.data);
    return help::check::resourceValue(type, false, QByteArray());
}

help::check::Answer HtmlView::answerResource(int type, const QUrl& url, ResourceUse& use) const
{
    // Everything a page pulls in comes from the help folder or not at all. A
    // refusal is a value of the kind asked for (help::check::resourceValue): on a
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
    qint64 left = std::min(kMaxResourceBytes - use.bytes, help::kMaxHelpFileBytes);
    if (text)
        left = std::min(left, kMaxSheetBytes - use.sheetBytes);
    const help::HelpFile read = help::readHelpFile(m_helpFolder, url.toLocalFile(), left);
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
