#include "help/viewer/HtmlView.h"

#include "help/engine/HelpRouting.h"
#include "help/engine/PageReader.h"
#include "help/viewer/PageMeasure.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMouseEvent>
#include <QPixmap>
#include <QTextDocument>

#include <algorithm>

namespace {

QPixmap blankPicture()
{
    QPixmap blank(1, 1);
    blank.fill(Qt::transparent);
    return blank;
}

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

bool HtmlView::show(const QString& content, const QString& file, bool html)
{
    const help::PageMeasure measure = html ? help::measurePage(content) : help::measureText(content);
    if (!measure.refusal.isEmpty()) {
        emit error(kTooComplex, "The file is not shown, because " + measure.refusal + ": " + file);
        return false;
    }
    m_pageMeasure = measure;
    display(content, file, html);
    return true;
}

void HtmlView::display(const QString& content, const QString& file, bool html)
{
    m_resourceUse = {};
    document()->setBaseUrl(QUrl::fromLocalFile(file));
    if (html)
        setHtml(content);
    else
        setPlainText(content);
}

void HtmlView::LoadPage(const QString& file)
{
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
    bool shown = true;
    switch (help::fileKind(path)) {
    case help::FileKind::Picture: {
        // Shown on a page of its own; a file that is no picture shows as a missing one.
        const QString src = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toHtmlEscaped();
        shown = show("<html><body><p><img src=\"" + src + "\"></p></body></html>", path, true);
        break;
    }
    case help::FileKind::Movie:
        shown = show(mediaPage("The movie", path), path, true);
        break;
    case help::FileKind::Sound:
        shown = show(mediaPage("The sound", path), path, true);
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
        shown = show(QString::fromUtf8(read.bytes), path, help::fileKind(path) == help::FileKind::Page);
        break;
    }
    }
    finish(shown ? path : QString());
}

void HtmlView::LoadPage(const QString& html, const QString& baseFile)
{
    // The marks add an element for each hit, so a page that shows as it is
    // may be past the bounds once marked (a page of many short hits): the
    // page is still shown, only without its marks.
    const help::PageMeasure measure = help::measurePage(html);
    if (!measure.refusal.isEmpty()) {
        LoadPage(baseFile);
        return;
    }
    m_pageMeasure = measure;
    display(html, baseFile, true);
    finish(baseFile);
}

QVariant HtmlView::loadResource(int type, const QUrl& name)
{
    // Everything a page pulls in comes from the help folder or not at all. A
    // refusal is a value of the kind asked for: on a null answer the document
    // reads the file itself, and on a null picture Qt's image handler loads
    // the name as a path of its own (relative to the working folder), so a
    // picture that can't be shown is answered with a blank one.
    const bool picture = type == QTextDocument::ImageResource;
    const bool text = type == QTextDocument::StyleSheetResource || type == QTextDocument::HtmlResource;
    const QVariant refused = picture ? QVariant(blankPicture()) : text ? QVariant(QString()) : QVariant(QByteArray());
    QUrl url = name;
    if (url.isRelative())
        url = document()->baseUrl().resolved(url);
    if (!url.isLocalFile())
        return refused;
    // Every distinct URL is asked for once; the same file under many URLs
    // is as many resources, since Qt keeps and lays out each on its own.
    if (++m_resourceUse.resources > kMaxResources)
        return refused;
    qint64 left = std::min(kMaxResourceBytes - m_resourceUse.bytes, help::kMaxHelpFileBytes);
    if (text)
        left = std::min(left, kMaxSheetBytes - m_resourceUse.sheetBytes);
    const help::HelpFile read = help::readHelpFile(m_helpFolder, url.toLocalFile(), left);
    if (read.status != platform::ConfinedStatus::Ok)
        return refused;
    m_resourceUse.bytes += read.bytes.size();
    QVariant value = picture ? budgetedPicture(read.bytes) : text ? budgetedSheet(read.bytes) : QVariant(read.bytes);
    return value.isNull() ? refused : value;
}

QVariant HtmlView::budgetedSheet(const QByteArray& data)
{
    // Qt parses a sheet anew for each URL it is named by, at many times its
    // size, and follows each @import rule by searching the sheets it has
    // already read: so many imports, named over and over, cost time that
    // grows with their cube.
    QString sheet = QString::fromUtf8(data);
    if (!help::measureLinkedStyleSheet(sheet, m_pageMeasure).isEmpty())
        return {};
    const int imports = int(sheet.count(QLatin1String("@import"), Qt::CaseInsensitive));
    if (imports > kMaxImports - m_resourceUse.imports)
        return {};
    m_resourceUse.sheetBytes += data.size();
    m_resourceUse.imports += imports;
    // The page was measured without its linked sheets, so none may make its
    // text no-wrap: Qt tries every place to break a long no-wrap run anew
    // for each line it fills, and 100,000 characters take it seconds.
    return sheet.replace(QLatin1String("nowrap"), QLatin1String("normal"), Qt::CaseInsensitive);
}

QVariant HtmlView::budgetedPicture(const QByteArray& data)
{
    // The size is read from the picture's header, so one too big for what is
    // left is never decoded.
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    const QSize declared = reader.size();
    const qint64 left = kMaxPixels - m_resourceUse.pixels;
    if (declared.isValid() && qint64(declared.width()) * declared.height() > left)
        return {};
    // A picture taller than the page's height allows would take the layout past its bound.
    if (declared.isValid() && !help::pictureFits(m_pageMeasure, declared.width(), declared.height()))
        return {};
    QImage image = reader.read();
    const qint64 pixels = qint64(image.width()) * image.height();
    if (image.isNull() || pixels > left || !help::pictureFits(m_pageMeasure, image.width(), image.height()))
        return {};
    m_resourceUse.pixels += pixels;
    // Qt draws a pixmap: a picture handed over as an image would be
    // converted again on every layout and every paint, seconds each for a
    // big one. The document keeps what it is handed, so this is done once.
    return QPixmap::fromImage(std::move(image));
}
