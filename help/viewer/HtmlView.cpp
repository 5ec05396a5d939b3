#include "help/viewer/HtmlView.h"

#include "help/engine/HelpRouting.h"
#include "help/engine/PageReader.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>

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
    connect(&m_gate, &help::LayoutGate::laidOut, this, &HtmlView::layOut);
    connect(&m_gate, &help::LayoutGate::loadEnded, this, [this](const QString& file, const QString& refusal) {
        if (!refusal.isEmpty())
            emit error(kTooComplex, "The file is not shown, because " + refusal + ": " + file);
        finish(refusal.isEmpty() ? file : QString());
    });
    connect(&m_gate, &help::LayoutGate::fallBack, this, [this](const QString& file) { LoadPage(file); });
    connect(&m_gate, &help::LayoutGate::blankAt, this, [this](int width, const QFont& font) {
        // Nothing laid out: an empty document takes any width and font at once.
        if (document()->isEmpty()) {
            document()->setDefaultFont(font);
            setLineWrapColumnOrWidth(width);
        }
    });
    connect(&m_gate, &help::LayoutGate::checkStarted, this, &HtmlView::checkStarted);
    connect(&m_gate, &help::LayoutGate::layoutChecked, this, &HtmlView::layoutChecked);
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

void HtmlView::mousePressEvent(QMouseEvent* event)
{
    m_pressedHref = anchorAt(event->position().toPoint());
    QTextBrowser::mousePressEvent(event);
}

void HtmlView::mouseMoveEvent(QMouseEvent* event)
{
    const QString href = anchorAt(event->position().toPoint()).left(kMaxHrefChars);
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

bool HtmlView::event(QEvent* event)
{
    // Qt's own would lay a page's title out as HTML in a tool tip.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        showToolTip(viewport()->mapFrom(this, help->pos()), help->globalPos());
        return true;
    }
    return QTextBrowser::event(event);
}

bool HtmlView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        showToolTip(help->pos(), help->globalPos());
        return true;
    }
    return QTextBrowser::viewportEvent(event);
}

void HtmlView::showToolTip(const QPoint& viewportPos, const QPoint& globalPos)
{
    // A title is plain text to the page's reader; as HTML, a title holding
    // an escaped table or a deep nest costs seconds to lay out in the tool
    // tip. Cut, and made HTML of one paragraph, it is laid out as the text
    // it is (QToolTip would take a plain text with a tag in it as HTML).
    QString tip = viewportPos.x() >= 0 && viewportPos.y() >= 0 && viewportPos.x() < viewport()->width() &&
                          viewportPos.y() < viewport()->height()
                      ? cursorForPosition(viewportPos).charFormat().toolTip()
                      : QString();
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    if (tip.size() > kMaxToolTipChars)
        tip = tip.left(kMaxToolTipChars) + QChar(0x2026);
    QToolTip::showText(globalPos, Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal), viewport());
}

QString HtmlView::exportText(const QTextCursor& selection)
{
    // The characters of the selection, read off the document's text: a
    // fragment of it (Qt's own export) copies the selection's structure and
    // writes it out as HTML, seconds and hundreds of megabytes for a deep page.
    QString text = selection.selectedText();
    text.truncate(kMaxExportBytes / qsizetype(sizeof(QChar)));
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u == QChar::ParagraphSeparator || u == QChar::LineSeparator || u == 0xfdd0 || u == 0xfdd1)
            c = u'\n';  // block, line and frame ends (QTextBeginningOfFrame, QTextEndOfFrame)
        else if (u == QChar::Nbsp)
            c = u' ';
    }
    text.remove(QChar::ObjectReplacementCharacter);
    return text;
}

QMimeData* HtmlView::createMimeDataFromSelection() const
{
    // Copy, drag and the primary selection all leave through here.
    auto* data = new QMimeData;
    data->setText(exportText(textCursor()));
    return data;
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

void HtmlView::showPage(const QString& content, const QString& file, bool html, const QString& markedFrom)
{
    auto page = std::make_unique<help::CheckedPage>();
    page->content = content;
    page->file = file;
    page->html = html;
    page->markedFrom = markedFrom;
    page->font = font();
    page->width = wantedWidth();
    m_gate.setDpi(logicalDpiY());
    m_gate.load(std::move(page));
}

void HtmlView::layOut(const help::CheckedPage& page, help::LayoutGate::Change change)
{
    m_resourceUse = page.use;
    if (change == help::LayoutGate::Change::NewWidth) {
        // Only the width: the document is laid out again at it as the check did.
        setLineWrapColumnOrWidth(page.width);
        return;
    }
    // A new font is laid out afresh at its width: the document's own font
    // change would lay it out once more at the old width first.
    const int top = change == help::LayoutGate::Change::NewFont ? cursorForPosition(QPoint(0, 0)).position() : -1;
    // The document is emptied first, so that neither the old page is laid
    // out at the new width nor the new one at the old.
    if (lineWrapColumnOrWidth() != page.width || document()->defaultFont() != page.font) {
        clear();
        document()->setDefaultFont(page.font);
        setLineWrapColumnOrWidth(page.width);
    }
    document()->setBaseUrl(QUrl::fromLocalFile(page.file));
    if (page.html)
        setHtml(page.content);
    else
        setPlainText(page.content);
    const QTextBlock block = document()->findBlock(top);
    if (top >= 0 && block.isValid())
        verticalScrollBar()->setValue(int(document()->documentLayout()->blockBoundingRect(block).top()));
}

int HtmlView::wantedWidth() const
{
    // The viewport's width, read from the widget's own: a hidden view lays
    // its viewport out only when shown. The scroll bar is always there.
    return std::max(1, contentsRect().width() - verticalScrollBar()->sizeHint().width());
}

void HtmlView::follow(bool resized)
{
    m_gate.setDpi(logicalDpiY());
    m_gate.follow(wantedWidth(), font(), resized);
}

void HtmlView::showEvent(QShowEvent* event)
{
    QTextBrowser::showEvent(event);
    follow(false);
}

void HtmlView::resizeEvent(QResizeEvent* event)
{
    // The page keeps the width it is laid out at (QTextEdit lays out again
    // only when the width follows the widget's); the new width is checked
    // once the resizing has stopped there.
    QTextBrowser::resizeEvent(event);
    if (isVisible())
        follow(true);
}

void HtmlView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
        // QTextEdit would lay the page out again in the new font at once:
        // the document keeps its font until the check passed the new one.
        QAbstractScrollArea::changeEvent(event);
        if (isVisible())
            follow(false);
        return;
    }
    QTextBrowser::changeEvent(event);
}

bool HtmlView::checking(const QString& file) const
{
    const help::CheckedPage* pending = m_gate.pending();
    if (m_gate.state() != help::LayoutGate::State::CheckingPage || !pending)
        return false;
    return file.isEmpty() || QDir::cleanPath(file) == QDir::cleanPath(pending->shownFile());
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
    switch (help::fileKind(path)) {
    case help::FileKind::Picture: {
        // Shown on a page of its own; a file that is no picture shows as a missing one.
        const QString src = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toHtmlEscaped();
        showPage("<html><body><p><img src=\"" + src + "\"></p></body></html>", path, true);
        return;
    }
    case help::FileKind::Movie:
        showPage(mediaPage("The movie", path), path, true);
        return;
    case help::FileKind::Sound:
        showPage(mediaPage("The sound", path), path, true);
        return;
    case help::FileKind::Text:
    case help::FileKind::Page:
    case help::FileKind::None:
        break;
    }
    const help::HelpFile read = help::readHelpFile(m_helpFolder, path);
    if (read.status != platform::ConfinedStatus::Ok) {
        emit error(kUnreadable, "The file could not be read: " + path);
        finish(QString());
        return;
    }
    showPage(QString::fromUtf8(read.bytes), path, help::fileKind(path) == help::FileKind::Page);
}

void HtmlView::LoadPage(const QString& html, const QString& baseFile)
{
    // The marks add an element for each hit, so a page that shows as it is
    // may be refused once marked (a page of many short hits): the gate then
    // has the page shown without its marks.
    cancelCheck();
    showPage(html, baseFile, true, baseFile);
}

QVariant HtmlView::loadResource(int type, const QUrl& name)
{
    // The document is answered exactly as the check was, and asks for
    // nothing more of the disk.
    QUrl url = name;
    if (url.isRelative())
        url = document()->baseUrl().resolved(url);
    return m_gate.resourceFor(type, url);
}
