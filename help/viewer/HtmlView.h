#pragma once

// The help window's page view: a QTextBrowser that never follows a link by
// itself. Every click hands the link's raw href to the window, every load
// ends with exactly one documentComplete, and pictures, plain text, movies
// and sounds are shown as such. Nothing outside the help folder is read,
// also not a picture or style sheet a page asks for, and what a page pulls
// in draws on one budget per page: past it, a picture is blank and a style
// sheet empty.
//
// No page is laid out here that the page-layout check (PageLayoutCheck.h)
// has not laid out first with the same bytes (the page, and every sheet
// and picture it pulled in), the same font and DPI, at the same width:
// Qt's layout can't be stopped in the window, but the check's process can.
// While a page is checked the page shown stays and the window answers; a
// page past the check's limits is refused with its reason. The page keeps
// the width it was checked at: on a resize the view scrolls sideways where
// it is narrower, while the check lays the page out at the new width
// (where the resizing stopped), and the view takes that width only when the
// check passed it. A font change is checked the same way. Passes are kept
// by everything the check was given; a refusal is checked again next time.

#include "help/check/PageCheckWire.h"
#include "help/viewer/PageLayoutCheck.h"

#include <QFont>
#include <QHash>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

#include <map>
#include <memory>
#include <vector>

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

    void setHelpFolder(const QString& folder) { m_helpFolder = folder; }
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
    void cancelCheck();
    // Starts the check's process and warms it, so that the first page
    // waits on no cold start; endChecks() ends it (the window closes).
    void warmCheck();
    void endChecks();
    // The width the page shown is laid out at, which the check passed.
    int layoutWidth() const { return lineWrapColumnOrWidth(); }
    // Whether a check of the page shown at a new width or font is under way.
    bool checkingLayout() const;
    // The check's limits and program (tests lower the limits, or run another program).
    void setCheckLimits(qint64 cpuMs, qint64 memoryBytes);
    void setCheckProgram(const QString& program, const QStringList& arguments = {});
    // The check's process now, for tests; 0 when none.
    qint64 checkProcessId() const { return m_check.processId(); }
    int checkProcessesStarted() const { return m_check.processesStarted(); }
    bool checkInProcess() const { return m_check.pageInProcess(); }
    // What the last check that ended found.
    const help::PageLayoutCheck::Finding& lastCheck() const { return m_lastCheck; }
    // Checks of pages started since the view was made (a page passed before
    // with the same bytes, font and width is shown without one).
    int checksStarted() const { return m_checksStarted; }
    // How long the size must stay still before the page is checked at it.
    static constexpr int kResizeSettleMs = 150;

    // The file now shown (empty when none yet).
    QString currentFile() const { return m_currentFile; }
    // Whether the last load showed file: false after it was refused.
    bool shown(const QString& file) const;

    // What the page shown has pulled in, and the bounds of its budget. The
    // book's pages hold a few small pictures and one short sheet; the
    // bounds leave a page a dozen pictures the size of the view, and keep
    // what Qt holds for one page to a few hundred megabytes at the most.
    // Pictures are decoded and converted for drawing when the page opens,
    // about 50 ms a million pixels: the pixel bound keeps that under a
    // second (scrolling then only draws what shows).
    struct ResourceUse {
        int resources = 0;      // resources asked for (each distinct URL once)
        qint64 bytes = 0;       // file bytes read for them
        qint64 sheetBytes = 0;  // of which style sheets, parsed by Qt for each URL
        qint64 pixels = 0;      // pixels of the pictures decoded and handed over
        int imports = 0;        // @import rules in the style sheets handed over
    };
    static constexpr int kMaxResources = 256;
    static constexpr qint64 kMaxResourceBytes = 16 * 1024 * 1024;
    static constexpr qint64 kMaxSheetBytes = 1024 * 1024;
    static constexpr qint64 kMaxPixels = 12 * 1000 * 1000;
    static constexpr int kMaxImports = 64;
    const ResourceUse& resourceUse() const { return m_resourceUse; }
    // A resource from the help folder within what is left of a budget, as
    // it goes to the check: the bytes, or a refusal.
    help::check::Answer answerResource(int type, const QUrl& url, ResourceUse& use) const;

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
    // kept as it was with why (a sentence for the status line).
    void layoutChecked(bool taken, const QString& why);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum class Road { Shown, Refused, Checking };
    // A resource as the check was answered, kept to answer the view's
    // document the same.
    struct Served {
        help::check::Request request;
        help::check::Answer answer;
    };
    // A page as it is laid out, or is to be: what the check is given.
    struct Page {
        QString content;
        QString file;
        bool html = true;
        QString markedFrom;  // the page file, when content is it with its hits marked
        QFont font;
        int width = 0;
        std::vector<Served> served;
        ResourceUse use;
    };
    // What a pass is kept by: the page, font, DPI, width and limits; and
    // what its resources were.
    struct Verdict {
        std::vector<help::check::Request> requests;
        QByteArray resources;  // a hash of every answer, in order
    };

    // Shows the page when it passed before with the same bytes, or checks it.
    Road showPage(const QString& content, const QString& file, bool html, const QString& markedFrom = QString());
    void startCheck(std::unique_ptr<Page> page, bool relayout);
    void checked(const help::PageLayoutCheck::Finding& finding);
    // The reason of a refusal, as the box and the status line give it.
    QString refusalReason(help::PageLayoutCheck::Outcome outcome) const;
    // Lays out a page the check passed: its bytes, font and width.
    void display(std::unique_ptr<Page> page);
    // Takes the new width or font of the page shown that the check passed.
    void takeLayout(std::unique_ptr<Page> page);
    void finish(const QString& file);
    // Checks the page shown at the view's width and font when they differ
    // from those it is laid out with.
    void checkLayout();
    // The width the view's text would have if it followed the widget.
    int wantedWidth() const;
    QByteArray verdictKey(const Page& page) const;
    static QByteArray resourcesHash(const std::vector<Served>& served);
    help::check::Settings settingsFor(const Page& page) const;
    QString hrefUnder(const QPoint& viewportPos) const;

    QString m_helpFolder;
    QString m_currentFile;
    QString m_lastShown;
    ResourceUse m_resourceUse;
    // The page shown, as the check passed it; its document is answered from it alone.
    std::unique_ptr<Page> m_shown;
    // The page being checked, and whether it is the page shown at a new width or font.
    std::unique_ptr<Page> m_pending;
    bool m_pendingRelayout = false;
    // The width and font the page shown was refused at, not asked again
    // until they change.
    int m_refusedWidth = -1;
    QFont m_refusedFont;

    help::PageLayoutCheck m_check;
    QHash<QByteArray, Verdict> m_verdicts;
    static constexpr int kMaxVerdicts = 512;
    QTimer m_settle;
    qint64 m_checkCpuMs = help::PageLayoutCheck::kCpuMs;
    qint64 m_checkMemoryBytes = help::PageLayoutCheck::kMemoryBytes;
    int m_checksStarted = 0;
    help::PageLayoutCheck::Finding m_lastCheck;
    QString m_pressedHref;
    QString m_hoverHref;
};
