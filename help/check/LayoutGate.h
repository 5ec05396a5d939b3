#pragma once

// What the help view may lay out, decided without a widget. The view hands
// every page it is to show, and every width and font it comes to, to the
// gate; the gate has the page-layout check (PageLayoutCheck.h) lay it out
// first with the same bytes, font, DPI and width, and tells the view what
// to lay out (laidOut), how a load ended (loadEnded, fallBack) and whether
// a new width or font was taken (layoutChecked). It reads what a page pulls
// in from the help folder within one budget per page, and answers the
// view's document from what the check was answered, and from nothing else.
//
// The roads by which a page reaches the window's thread or the user, and
// what bounds each:
// - Its layout: done first by the check, under CPU and memory limits, at
//   the width and in the font the view lays it out at; a resize keeps the
//   width until the check passed the new one.
// - What it pulls in (sheets, pictures, background pictures): read here,
//   within the page's budget, pictures sized before they are decoded. The
//   check asks for every picture the page names after its layout, whether
//   or not Qt asked for it to lay out (a picture whose tag gives its size
//   is asked for only when painted), so what the view paints has been
//   decoded under the check's limits; the view's document is answered
//   from those answers alone.
// - Tool tips (title attributes): the view shows them as plain text cut to
//   HtmlView::kMaxToolTipChars, never laid out as HTML.
// - Selection, clipboard, the primary selection and drag: the view exports
//   plain text only, read off the document's text without copying its
//   structure, cut to HtmlView::kMaxExportBytes.
// - Link hover: the view hit-tests the laid-out page (no layout) and hands
//   the href, cut to HtmlView::kMaxHrefChars, to a plain-text status line.
// - The text a screen reader reads, Find and the search marks: the
//   document's plain text, linear in the page's bytes, which the page's
//   byte bound holds.
// - Painting: only what shows, of a layout the check passed.

#include "help/check/PageCheckWire.h"
#include "help/check/PageLayoutCheck.h"

#include <QFont>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <vector>

namespace help {

// What a page has pulled in, and the bounds of its budget. The book's pages
// hold a few small pictures and one short sheet; the bounds leave a page a
// dozen pictures the size of the view, and keep what Qt holds for one page
// to a few hundred megabytes at the most. Pictures are decoded and
// converted for drawing when the page opens, about 50 ms a million pixels:
// the pixel bound keeps that under a second (scrolling then only draws
// what shows).
struct ResourceUse {
    int resources = 0;      // resources asked for (each distinct URL once)
    qint64 bytes = 0;       // file bytes read for them
    qint64 sheetBytes = 0;  // of which style sheets, parsed by Qt for each URL
    qint64 pixels = 0;      // pixels of the pictures decoded and handed over
    int imports = 0;        // @import rules in the style sheets handed over
};

// A resource as the check was answered, kept to answer the view's document the same.
struct Served {
    check::Request request;
    check::Answer answer;
};

// A page as it is laid out, or is to be: what the check is given.
struct CheckedPage {
    QString content;
    QString file;
    bool html = true;
    QString markedFrom;  // the page file, when content is it with its hits marked
    QFont font;
    int width = 0;
    std::vector<Served> served;
    ResourceUse use;
    // The file the page stands for.
    QString shownFile() const { return markedFrom.isEmpty() ? file : markedFrom; }
};

class LayoutGate : public QObject {
    Q_OBJECT
public:
    enum class State {
        Idle,
        CheckingPage,    // a page to be shown
        CheckingLayout,  // the page shown, at a new width or in a new font
    };
    // How the page the view is told to lay out differs from the one it shows.
    enum class Change { NewPage, NewFont, NewWidth };

    static constexpr int kMaxResources = 256;
    static constexpr qint64 kMaxResourceBytes = 16 * 1024 * 1024;
    static constexpr qint64 kMaxSheetBytes = 1024 * 1024;
    static constexpr qint64 kMaxPixels = 12 * 1000 * 1000;
    static constexpr int kMaxImports = 64;
    // How long the view's size must stay still before the page is checked at it.
    static constexpr int kResizeSettleMs = 150;

    explicit LayoutGate(QObject* parent = nullptr);

    void setHelpFolder(const QString& folder) { m_helpFolder = folder; }
    // The view's logical DPI, which the check lays out at.
    void setDpi(int dpi) { m_dpi = dpi; }
    void setLimits(qint64 cpuMs, qint64 memoryBytes);
    void setProgram(const QString& program, const QStringList& arguments = {});
    const PageLayoutCheck& check() const { return m_check; }

    State state() const { return m_state; }
    // The page the view shows, as the check passed it; null when none.
    const CheckedPage* shown() const { return m_shown.get(); }
    // The page being checked; null when none.
    const CheckedPage* pending() const { return m_pending.get(); }
    const PageLayoutCheck::Finding& lastCheck() const { return m_lastCheck; }
    int checksStarted() const { return m_checksStarted; }

    // A page to show: laid out at once when it passed before with the same
    // bytes, else checked. Either way it ends with loadEnded (after laidOut
    // when shown), or with fallBack for a marked page the check refused.
    void load(std::unique_ptr<CheckedPage> page);
    // The width and font the view would lay the page shown out at (after a
    // resize when resized); checked once they have stayed still a moment.
    void follow(int width, const QFont& font, bool resized);
    // Drops the check under way; a dropped check of a new width or font is
    // asked again.
    void cancel();
    // Starts the check's process, warm for the first page.
    void warm(const QFont& font, int width);
    // Ends the check's process and every check (the window closes).
    void end();

    // A resource from the help folder within what is left of a budget, as
    // it goes to the check: the bytes, or a refusal.
    check::Answer answerResource(int type, const QUrl& url, ResourceUse& use) const;
    // The value the view's document is handed for a resource of the page
    // shown: what the check was answered, or a refusal.
    QVariant resourceFor(int type, const QUrl& url) const;

signals:
    // The view lays page out: a page to show, or the page shown in a new
    // font or at a new width.
    void laidOut(const help::CheckedPage& page, help::LayoutGate::Change change);
    // A load ended: shown when refusal is empty, else refused with why.
    void loadEnded(const QString& file, const QString& refusal);
    // A page with its search hits marked was refused: the file is to be
    // loaded unmarked.
    void fallBack(const QString& file);
    // The view has nothing laid out: it may take this width and font at once.
    void blankAt(int width, const QFont& font);
    void checkStarted(const QString& file);
    // A new width or font of the page shown was taken, or it was kept as it
    // was: kept says what was kept ("Kept at its last width"), why the reason.
    void layoutChecked(bool taken, const QString& kept, const QString& why);

private:
    // What a pass is kept by: the page, font, DPI, width and limits; and
    // what its resources were.
    struct Verdict {
        std::vector<check::Request> requests;
        QByteArray resources;  // a hash of every answer, in order
    };

    void setState(State state, std::unique_ptr<CheckedPage> pending = nullptr);
    void startCheck(std::unique_ptr<CheckedPage> page, State state);
    void checked(const PageLayoutCheck::Finding& finding);
    // The view is to lay page out: the page shown at a new width or font
    // when sameContent, else a page to show.
    void take(std::unique_ptr<CheckedPage> page, bool sameContent);
    void checkLayout();
    QString refusalReason(PageLayoutCheck::Outcome outcome) const;
    check::Settings settingsFor(const CheckedPage& page) const;
    QByteArray verdictKey(const CheckedPage& page) const;
    static QByteArray resourcesHash(const std::vector<Served>& served);

    QString m_helpFolder;
    int m_dpi = 96;
    qint64 m_cpuMs = PageLayoutCheck::kCpuMs;
    qint64 m_memoryBytes = PageLayoutCheck::kMemoryBytes;
    State m_state = State::Idle;
    std::unique_ptr<CheckedPage> m_shown;
    std::unique_ptr<CheckedPage> m_pending;
    // The width and font the view wants, and those the page shown was
    // refused at, not asked again until they change.
    int m_wantedWidth = 0;
    QFont m_wantedFont;
    bool m_wanted = false;
    int m_refusedWidth = -1;
    QFont m_refusedFont;
    // Whether the page shown stands kept at a width or font it was refused at.
    bool m_kept = false;
    PageLayoutCheck m_check;
    QHash<QByteArray, Verdict> m_verdicts;
    static constexpr int kMaxVerdicts = 512;
    QTimer m_settle;
    int m_checksStarted = 0;
    PageLayoutCheck::Finding m_lastCheck;
};

}  // namespace help
