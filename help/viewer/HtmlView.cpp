#include "help/viewer/HtmlView.h"

#include "help/engine/HelpRouting.h"

#include <QFile>
#include <QFileInfo>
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
    m_currentFile = file;
    emit documentComplete(file.isEmpty() ? QUrl() : QUrl::fromLocalFile(file));
}

void HtmlView::showHtml(const QString& html, const QString& baseFile)
{
    document()->setBaseUrl(QUrl::fromLocalFile(baseFile));
    setHtml(html);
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
    switch (help::fileKind(path)) {
    case help::FileKind::Picture: {
        // Shown on a page of its own; a file that is no picture shows as a missing one.
        const QString src = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toHtmlEscaped();
        showHtml("<html><body><p><img src=\"" + src + "\"></p></body></html>", path);
        break;
    }
    case help::FileKind::Movie:
        showHtml(mediaPage("The movie", path), path);
        break;
    case help::FileKind::Sound:
        showHtml(mediaPage("The sound", path), path);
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
        document()->setBaseUrl(QUrl::fromLocalFile(path));
        if (help::fileKind(path) == help::FileKind::Page)
            setHtml(QString::fromUtf8(data));
        else
            setPlainText(QString::fromUtf8(data));
        break;
    }
    }
    finish(path);
}

void HtmlView::LoadPage(const QString& html, const QString& baseFile)
{
    showHtml(html, baseFile);
    finish(baseFile);
}

QVariant HtmlView::loadResource(int type, const QUrl& name)
{
    // Everything a page pulls in comes from the help folder or not at all.
    QUrl url = name;
    if (url.isRelative())
        url = document()->baseUrl().resolved(url);
    if (!url.isLocalFile())
        return {};
    const help::ResolvedPath checked = help::checkInsideFolder(m_helpFolder, url.toLocalFile());
    if (checked.status != help::ResolvedPath::Status::Ok)
        return {};
    QByteArray data;
    if (!readWhole(checked.path, data))
        return {};
    if (type == QTextDocument::StyleSheetResource || type == QTextDocument::HtmlResource)
        return QString::fromUtf8(data);
    return data;
}
