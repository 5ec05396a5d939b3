#pragma once

// The help window's page view: a QTextBrowser that never follows a link by
// itself. Every click hands the link's raw href to the window, every load
// ends with exactly one documentComplete, and pictures, plain text, movies
// and sounds are shown as such. Nothing outside the help folder is read,
// also not a picture or style sheet a page asks for, and what a page pulls
// in draws on one budget per page: past it, a picture is blank and a style
// sheet empty.
//
// No page is laid out here that the page-layout check has not laid out
// first with the same bytes, font and DPI, at the same width: the view
// hands every page, width and font to its gate (help/check/LayoutGate.h),
// which decides what it lays out, and which lists every road by which a
// page reaches the window's thread and what bounds it. While a page is
// checked the page shown stays and the window answers; a page past the
// check's limits is refused with its reason. On a resize the view scrolls
// sideways where it is narrower until the check passed the new width.
// Tool tips are shown as plain text, and a selection leaves as plain text.

#include "help/check/LayoutGate.h"

#include <QTextBrowser>
#include <QUrl>

class HtmlView : public QTextBrowser {
    Q_OBJECT
public:
    explicit HtmlView(QWidget* parent = nullptr);

    // Error codes of the view's own.
    static constexpr int kNotFound = -1;
    static constexpr int kUnreadable = -2;
    static constexpr int kOutsideHelpFolder = -3;
    // A page Qt took too long, or too much memory, to lay out in the check.
    static constexpr int kTooComplex = -4;

    void setHelpFolder(const QString& folder)
    {
        m_helpFolder = folder;
        m_gate.setHelpFolder(folder);
    }
    bool IsAvailable() const { return true; }

    // Shows a file by its kind; emits error first when it cannot, and then
    // documentComplete in every case (with an empty URL after an error, the
    // page shown staying as it was). A page that needs its layout checked
    // ends so when the check answers: until then checking() is true, and
    // another load, cancelCheck() or the view's end drops the check.
    void LoadPage(const QString& file);
    // Shows HTML text made from the page file at baseFile (the page with its
    // search hits marked) as if it were that file: links and pictures
    // resolve against it. When the check refuses the text, the file itself
    // is shown instead, unmarked.
    void LoadPage(const QString& html, const QString& baseFile);

    // Whether the layout of file (or of any page, for an empty name) is
    // being checked for a load.
    bool checking(const QString& file = QString()) const;
    // Drops the check under way (of a load, or of a new width).
    void cancelCheck() { m_gate.cancel(); }
    // Starts the check's process and warms it, so that the first page
    // waits on no cold start; endChecks() ends it (the window closes).
    void warmCheck()
    {
        m_gate.setDpi(logicalDpiY());
        m_gate.warm(font(), wantedWidth());
    }
    void endChecks() { m_gate.end(); }
    // The width the page shown is laid out at, which the check passed.
    int layoutWidth() const { return lineWrapColumnOrWidth(); }
    // Whether a check of the page shown at a new width or font is under way.
    bool checkingLayout() const { return m_gate.state() == help::LayoutGate::State::CheckingLayout; }
    // The check's limits and program (tests lower the limits, or run another program).
    void setCheckLimits(qint64 cpuMs, qint64 memoryBytes) { m_gate.setLimits(cpuMs, memoryBytes); }
    void setCheckProgram(const QString& program, const QStringList& arguments = {})
    {
        m_gate.setProgram(program, arguments);
    }
    // The check's process now, for tests; 0 when none.
    qint64 checkProcessId() const { return m_gate.check().processId(); }
    int checkProcessesStarted() const { return m_gate.check().processesStarted(); }
    bool checkInProcess() const { return m_gate.check().pageInProcess(); }
    // What the last check that ended found.
    const help::PageLayoutCheck::Finding& lastCheck() const { return m_gate.lastCheck(); }
    // Checks of pages started since the view was made (a page passed before
    // with the same bytes, font and width is shown without one).
    int checksStarted() const { return m_gate.checksStarted(); }
    static constexpr int kResizeSettleMs = help::LayoutGate::kResizeSettleMs;
    const help::LayoutGate& gate() const { return m_gate; }

    // The file now shown (empty when none yet).
    QString currentFile() const { return m_currentFile; }
    // Whether the last load showed file: false after it was refused.
    bool shown(const QString& file) const;

    // What the page shown has pulled in (see help::ResourceUse for the bounds).
    using ResourceUse = help::ResourceUse;
    const ResourceUse& resourceUse() const { return m_resourceUse; }

    // A tool tip from the page is cut to this many characters, and a
    // selection leaves holding at most this many bytes of text.
    static constexpr int kMaxToolTipChars = 1000;
    static constexpr qsizetype kMaxExportBytes = 8 * 1024 * 1024;
    // The href of a link under the pointer, as the status line is given it.
    static constexpr int kMaxHrefChars = 2000;
    // The plain text a selection leaves as.
    static QString exportText(const QTextCursor& selection);

signals:
    // A link was clicked; href is exactly as the page wrote it.
    void linkRequested(const QString& href);
    void documentComplete(const QUrl& url);
    // The href of the link under the pointer, empty when it leaves links.
    void statusChanged(const QString& href);
    void error(int code, const QString& message);
    // A page's layout is being checked before it is shown, or at the
    // view's new width or font.
    void checkStarted(const QString& file);
    // The check of the page shown at a new width or font ended: taken, or
    // kept as it was: kept says what was kept (a few words that fit the
    // narrowest status line), why the reason.
    void layoutChecked(bool taken, const QString& kept, const QString& why);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    QMimeData* createMimeDataFromSelection() const override;
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Lays out what the gate passed.
    void layOut(const help::CheckedPage& page, help::LayoutGate::Change change);
    // Hands the gate a page to show, at the view's width and in its font.
    void showPage(const QString& content, const QString& file, bool html, const QString& markedFrom = QString());
    void finish(const QString& file);
    // The width the view's text would have if it followed the widget.
    int wantedWidth() const;
    // Tells the gate the view's width, font and DPI now.
    void follow(bool resized);
    void showToolTip(const QPoint& viewportPos, const QPoint& globalPos);

    QString m_helpFolder;
    QString m_currentFile;
    QString m_lastShown;
    ResourceUse m_resourceUse;
    help::LayoutGate m_gate;
    QString m_pressedHref;
    QString m_hoverHref;
};
