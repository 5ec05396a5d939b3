#include "help/viewer/HtmlView.h"

#include "help/check/ResourceValue.h"
#include "help/engine/HelpRouting.h"
#include "help/engine/PageReader.h"
#include "help/viewer/PageMeasure.h"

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

HtmlView::Road HtmlView::show(const QString& content, const QString& file, bool html, const QString& markedFrom)
{
    if (provedCheap(content, file, html)) {
        display(content, file, html);
        return Road::Shown;
    }
    const QByteArray key = checkKey(content, file, html);
    const auto known = m_verdicts.constFind(key);
    if (known == m_verdicts.constEnd()) {
        auto pending = std::make_unique<Pending>();
        pending->content = content;
        pending->file = file;
        pending->html = html;
        pending->markedFrom = markedFrom;
        pending->key = key;
        help::check::Settings settings;
        settings.font = document()->defaultFont().toString();
        settings.dpi = logicalDpiY();
        settings.textWidth = checkedTextWidth();
        settings.viewWidth = viewport()->width();
        // As wide as the view may become: the widest screen's width.
        int wide = viewport()->width();
        for (const QScreen* s : QGuiApplication::screens())
            wide = std::max(wide, s->availableGeometry().width());
        settings.wideWidth = wide;
        settings.cpuMs = m_checkCpuMs;
        settings.memoryBytes = m_checkMemoryBytes;
        settings.html = html;
        settings.baseUrl = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
        Pending* p = pending.get();
        m_pending = std::move(pending);
        ++m_checksStarted;
        m_check.start(settings, content.toUtf8(),
                      [this, p](const help::check::Request& r) { return answerResource(r.type, QUrl(r.url), p->use); });
        emit checkStarted(markedFrom.isEmpty() ? file : markedFrom);
        return Road::Checking;
    }
    return shownAfter(known->outcome, content, file, html, markedFrom) ? Road::Shown : Road::Refused;
}

bool HtmlView::shownAfter(help::PageLayoutCheck::Outcome outcome, const QString& content, const QString& file,
                          bool html, const QString& markedFrom)
{
    if (outcome == help::PageLayoutCheck::Outcome::Fits) {
        display(content, file, html);
        return true;
    }
    if (markedFrom.isEmpty()) {
        const QString why = outcome == help::PageLayoutCheck::Outcome::TooLong ? "it takes too long to lay out"
                            : outcome == help::PageLayoutCheck::Outcome::TooMuchMemory
                                ? "it takes too much memory to lay out"
                                : "the check of its layout failed";
        emit error(kTooComplex, "The file is not shown, because " + why + ": " + file);
    }
    return false;
}

bool HtmlView::provedCheap(const QString& content, const QString& file, bool html)
{
    const QUrl base = QUrl::fromLocalFile(file);
    m_quickRoad = false;
    m_quickSheets.clear();
    m_resourceUse = {};
    if (!html)
        return help::provedCheap(help::measureText(content));
    help::PageMeasure m = help::measurePage(content);
    if (!help::provedCheap(m))
        return false;
    if (!m.linkedSheets.isEmpty()) {
        // The sheets are fetched as the display would fetch them, within the
        // page's budget, and measured with it. Qt follows a sheet's @import
        // rules by asking for each name against the page, not the sheet, so
        // the imports are fetched so too and measured in their place; the
        // view is then given exactly these sheets and no other.
        static const QRegularExpression importRule(
            QStringLiteral(R"(@import\s+(?:url\(\s*["']?([^"')]*)["']?\s*\)|["']([^"']*)["'])[^;]*;)"),
            QRegularExpression::CaseInsensitiveOption);
        QString css;
        std::function<void(const QString&)> fetch = [&](const QString& href) {
            QUrl url(href);
            if (url.isRelative())
                url = base.resolved(url);
            const QString name = url.toString(QUrl::FullyEncoded);
            if (m_quickSheets.count(name))
                return;
            const help::check::Answer a = answerResource(QTextDocument::StyleSheetResource, url, m_resourceUse);
            m_quickSheets[name] = a;
            if (!a.given)
                return;
            QString sheet = QString::fromUtf8(a.data);
            for (auto it = importRule.globalMatch(sheet); it.hasNext();) {
                const QRegularExpressionMatch rule = it.next();
                fetch(rule.captured(1).isEmpty() ? rule.captured(2) : rule.captured(1));
            }
            css += sheet.remove(importRule) + u'\n';
        };
        for (const QString& href : m.linkedSheets)
            fetch(href);
        m = help::measurePage(content, css);
        if (!help::provedCheap(m))
            return false;
    }
    if (!m.pictures.isEmpty() && !picturesProvedCheap(m, base))
        return false;
    m_quickRoad = true;
    return true;
}

bool HtmlView::picturesProvedCheap(const help::PageMeasure& m, const QUrl& base) const
{
    // Each place a picture stands may take its natural height, scaled up to
    // the widest declared width of the page's pictures; the sizes are read
    // from the headers, within a budget of the page's own.
    ResourceUse use;
    std::map<QString, QSize> sizes;
    double height = double(m.height);
    double pixels = 0;
    for (const QString& src : m.pictures) {
        QUrl url(src);
        if (url.isRelative())
            url = base.resolved(url);
        const QString name = url.toString(QUrl::FullyEncoded);
        auto known = sizes.find(name);
        if (known == sizes.end()) {
            const help::check::Answer a = answerResource(QTextDocument::ImageResource, url, use);
            QSize size;
            if (a.given) {
                QBuffer buffer;
                buffer.setData(a.data);
                size = QImageReader(&buffer).size();
                pixels += double(size.width()) * size.height();
            }
            known = sizes.emplace(name, size).first;
        }
        const QSize& size = known->second;
        if (size.isValid())
            height += double(size.height()) * std::max(1.0, m.undeclaredWidth / std::max(1, size.width()));
    }
    return height <= double(help::kMaxPageHeight) / 2 && m.cost + pixels / help::kPixelSecond <= help::kQuickBudget;
}

QByteArray HtmlView::checkKey(const QString& content, const QString& file, bool html) const
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(file.toUtf8());
    hash.addData(QByteArrayView(html ? "\1" : "\2", 1));
    hash.addData(document()->defaultFont().toString().toUtf8());
    hash.addData(QByteArray::number(checkedTextWidth()) + ' ' + QByteArray::number(viewport()->width()) + ' ' +
                 QByteArray::number(logicalDpiY()));
    hash.addData(QByteArray::number(m_checkCpuMs) + ' ' + QByteArray::number(m_checkMemoryBytes));
    hash.addData(content.toUtf8());
    return hash.result();
}

int HtmlView::checkedTextWidth() const
{
    // The scroll bar is always there, and the frame around the text.
    return std::max(1, m_narrowestWidth - 2 * frameWidth() - verticalScrollBar()->sizeHint().width());
}

void HtmlView::setCheckLimits(qint64 cpuMs, qint64 memoryBytes)
{
    m_checkCpuMs = cpuMs;
    m_checkMemoryBytes = memoryBytes;
}

void HtmlView::setCheckProgram(const QString& program, const QStringList& arguments)
{
    m_check.setProgram(program, arguments);
}

bool HtmlView::checking(const QString& file) const
{
    if (!m_pending)
        return false;
    const QString of = m_pending->markedFrom.isEmpty() ? m_pending->file : m_pending->markedFrom;
    return file.isEmpty() || QDir::cleanPath(file) == QDir::cleanPath(of);
}

void HtmlView::cancelCheck()
{
    m_check.cancel();
    m_pending.reset();
}

void HtmlView::checked(const help::PageLayoutCheck::Finding& finding)
{
    if (!m_pending)
        return;
    m_lastCheck = finding;
    // A page taller than the view lays out would never finish laying out in
    // the view, however quickly the check added up its height.
    if (m_lastCheck.outcome == help::PageLayoutCheck::Outcome::Fits &&
        !(m_lastCheck.height <= double(help::kMaxPageHeight)))
        m_lastCheck.outcome = help::PageLayoutCheck::Outcome::TooLong;
    const std::unique_ptr<Pending> p = std::move(m_pending);
    if (m_verdicts.size() >= kMaxVerdicts)
        m_verdicts.clear();
    m_verdicts.insert(p->key, {m_lastCheck.outcome});
    const bool shown = shownAfter(m_lastCheck.outcome, p->content, p->file, p->html, p->markedFrom);
    if (!shown && !p->markedFrom.isEmpty()) {
        LoadPage(p->markedFrom);
        return;
    }
    finish(shown ? (p->markedFrom.isEmpty() ? p->file : p->markedFrom) : QString());
}

void HtmlView::display(const QString& content, const QString& file, bool html)
{
    // A page proved cheap has drawn on its budget already for the sheets it links to.
    if (!m_quickRoad)
        m_resourceUse = {};
    document()->setBaseUrl(QUrl::fromLocalFile(file));
    if (html)
        setHtml(content);
    else
        setPlainText(content);
    m_quickRoad = false;
    m_quickSheets.clear();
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
        road = show("<html><body><p><img src=\"" + src + "\"></p></body></html>", path, true);
        break;
    }
    case help::FileKind::Movie:
        road = show(mediaPage("The movie", path), path, true);
        break;
    case help::FileKind::Sound:
        road = show(mediaPage("The sound", path), path, true);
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
        road = show(QString::fromUtf8(read.bytes), path, help::fileKind(path) == help::FileKind::Page);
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
    switch (show(html, baseFile, true, baseFile)) {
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
    QUrl url = name;
    if (url.isRelative())
        url = document()->baseUrl().resolved(url);
    if (m_quickRoad && type == QTextDocument::StyleSheetResource) {
        // A page proved cheap is laid out with the sheets it was measured with, and no other.
        const auto sheet = m_quickSheets.find(url.toString(QUrl::FullyEncoded));
        const help::check::Answer a = sheet == m_quickSheets.end() ? help::check::Answer{} : sheet->second;
        return help::check::resourceValue(type, a.given, a.data);
    }
    const help::check::Answer a = answerResource(type, url, m_resourceUse);
    return help::check::resourceValue(type, a.given, a.data);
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
