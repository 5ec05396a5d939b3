#include "help/viewer/HtmlView.h"

#include "help/engine/HelpRouting.h"
#include "help/viewer/PageMeasure.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QTextDocument>

namespace {

bool readWhole(const QString& path, QByteArray& out)
{
    QFile f(path);
    if (f.size() > help::kMaxHelpFileBytes || !f.open(QIODevice::ReadOnly))
        return false;
    out = f.readAll();
    return true;
}

QImage blankPicture()
{
    QImage blank(1, 1, QImage::Format_ARGB32);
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

void HtmlView::finish(const QString& file)
{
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
    document()->setBaseUrl(QUrl::fromLocalFile(file));
    if (html)
        setHtml(content);
    else
        setPlainText(content);
    return true;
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
        QByteArray data;
        if (!readWhole(path, data)) {
            emit error(kUnreadable, "The file could not be read: " + path);
            finish(QString());
            return;
        }
        shown = show(QString::fromUtf8(data), path, help::fileKind(path) == help::FileKind::Page);
        break;
    }
    }
    finish(shown ? path : QString());
}

void HtmlView::LoadPage(const QString& html, const QString& baseFile)
{
    finish(show(html, baseFile, true) ? baseFile : QString());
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
    const help::ResolvedPath checked = help::checkInsideFolder(m_helpFolder, url.toLocalFile());
    if (checked.status != help::ResolvedPath::Status::Ok)
        return refused;
    QByteArray data;
    if (!readWhole(checked.path, data))
        return refused;
    if (picture) {
        const QImage image = QImage::fromData(data);
        return image.isNull() ? refused : QVariant(image);
    }
    if (text)
        return QString::fromUtf8(data);
    return data;
}
