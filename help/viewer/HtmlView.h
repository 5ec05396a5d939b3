#pragma once

// The help window's page view: a QTextBrowser that never follows a link by
// itself. Every click hands the link's raw href to the window, every load
// ends with exactly one documentComplete, and pictures, plain text, movies
// and sounds are shown as such. Nothing outside the help folder is read,
// also not a picture or style sheet a page asks for, and what a page pulls
// in draws on one budget per page: past it, a picture is blank and a style
// sheet empty.
//
// A page is shown at once when a quick look at its text proves it cheap to
// lay out (see PageMeasure.h); any other is laid out first by Qt itself in
// a process the view can stop (PageLayoutCheck.h), under a limit of CPU
// time and memory, while the page shown stays and the window answers. A
// page past the limits is refused with its reason; one measured once is not
// measured again while it and the width are unchanged.

#include "help/check/PageCheckWire.h"
#include "help/viewer/PageLayoutCheck.h"
#include "help/viewer/PageMeasure.h"

#include <QHash>
#include <QTextBrowser>
#include <QUrl>

#include <map>
#include <memory>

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

    // Whether the layout of file (or of any page, for an empty name) is being checked.
    bool checking(const QString& file = QString()) const;
    void cancelCheck();
    // The view's narrowest width in its window: pages are checked at it, so
    // that no width the window allows costs more than was measured.
    void setNarrowestWidth(int width) { m_narrowestWidth = width; }
    // The width of text a page is checked at.
    int checkedTextWidth() const;
    // The check's limits and program (tests lower the limits, or run another program).
    void setCheckLimits(qint64 cpuMs, qint64 memoryBytes);
    void setCheckProgram(const QString& program, const QStringList& arguments = {});
    // The process of the check under way, for tests; 0 when none.
    qint64 checkProcessId() const { return m_check.processId(); }
    // What the last check that ended found.
    const help::PageLayoutCheck::Finding& lastCheck() const { return m_lastCheck; }
    // Checks started since the view was made (pages shown by the quick road start none).
    int checksStarted() const { return m_checksStarted; }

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

signals:
    // A link was clicked; href is exactly as the page wrote it.
    void linkRequested(const QString& href);
    void documentComplete(const QUrl& url);
    // The href of the link under the pointer, empty when it leaves links.
    void statusChanged(const QString& href);
    void error(int code, const QString& message);
    // A page's layout is being checked before it is shown.
    void checkStarted(const QString& file);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    enum class Road { Shown, Refused, Checking };
    // Shows HTML or plain text as the file's, at once when it is proved
    // cheap or was checked before, else after its check; emits the error and
    // shows nothing when it is refused.
    Road show(const QString& content, const QString& file, bool html, const QString& markedFrom = QString());
    // Shows the page after its check's outcome, or emits the refusal
    // (none for a marked page, which is shown unmarked instead).
    bool shownAfter(help::PageLayoutCheck::Outcome outcome, const QString& content, const QString& file, bool html,
                    const QString& markedFrom);
    // Whether a quick look proves the page cheap; fetches the style sheets
    // it links to, which its display is then answered from.
    bool provedCheap(const QString& content, const QString& file, bool html);
    bool picturesProvedCheap(const help::PageMeasure& m, const QUrl& base) const;
    // Shows content measured already, with a fresh resource budget.
    void display(const QString& content, const QString& file, bool html);
    void finish(const QString& file);
    void checked(const help::PageLayoutCheck::Finding& finding);
    QByteArray checkKey(const QString& content, const QString& file, bool html) const;
    // A resource from the help folder within what is left of a budget, as
    // it goes to Qt here and to the check: the bytes, or a refusal.
    help::check::Answer answerResource(int type, const QUrl& url, ResourceUse& use) const;
    QString hrefUnder(const QPoint& viewportPos) const;

    QString m_helpFolder;
    QString m_currentFile;
    QString m_lastShown;
    ResourceUse m_resourceUse;
    // The style sheets a page proved cheap links to, fetched and measured
    // with it; its display is answered from them alone.
    bool m_quickRoad = false;
    std::map<QString, help::check::Answer> m_quickSheets;

    struct Pending {
        QString content;
        QString file;
        bool html = true;
        QString markedFrom;  // the page file, when content is it with its hits marked
        QByteArray key;
        ResourceUse use;  // the check's own budget, as the display will draw on it
    };
    help::PageLayoutCheck m_check;
    std::unique_ptr<Pending> m_pending;
    struct Verdict {
        help::PageLayoutCheck::Outcome outcome;
    };
    QHash<QByteArray, Verdict> m_verdicts;
    static constexpr int kMaxVerdicts = 512;
    int m_narrowestWidth = 160;
    qint64 m_checkCpuMs = help::PageLayoutCheck::kCpuMs;
    qint64 m_checkMemoryBytes = help::PageLayoutCheck::kMemoryBytes;
    int m_checksStarted = 0;
    help::PageLayoutCheck::Finding m_lastCheck;
    QString m_pressedHref;
    QString m_hoverHref;
};
