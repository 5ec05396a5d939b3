#pragma once

// The help window's page view: a QTextBrowser that never follows a link by
// itself. Every click hands the link's raw href to the window, every load
// ends with exactly one documentComplete, and pictures, plain text, movies
// and sounds are shown as such. Nothing outside the help folder is read,
// also not a picture or style sheet a page asks for, and what a page pulls
// in draws on one budget per page: past it, a picture is blank and a style
// sheet empty.

#include "help/viewer/PageMeasure.h"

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
    // A page that would take the layout past its bounds (see PageMeasure.h).
    static constexpr int kTooComplex = -4;

    void setHelpFolder(const QString& folder) { m_helpFolder = folder; }
    bool IsAvailable() const { return true; }

    // Shows a file by its kind; emits error first when it cannot, and then
    // documentComplete in every case (with an empty URL after an error, the
    // page shown staying as it was).
    void LoadPage(const QString& file);
    // Shows HTML text made from the page file at baseFile (the page with its
    // search hits marked) as if it were that file: links and pictures
    // resolve against it. When the text is past the layout's bounds, the
    // file itself is shown instead, unmarked.
    void LoadPage(const QString& html, const QString& baseFile);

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

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Shows HTML or plain text as the file's; emits the error and shows
    // nothing when it is past the layout's bounds.
    bool show(const QString& content, const QString& file, bool html);
    // Shows content measured already, with a fresh resource budget.
    void display(const QString& content, const QString& file, bool html);
    void finish(const QString& file);
    // A style sheet or picture within what is left of the page's budget;
    // a null value past it.
    QVariant budgetedSheet(const QByteArray& data);
    QVariant budgetedPicture(const QByteArray& data);
    QString hrefUnder(const QPoint& viewportPos) const;

    QString m_helpFolder;
    QString m_currentFile;
    QString m_lastShown;
    ResourceUse m_resourceUse;
    help::PageMeasure m_pageMeasure;  // of the page shown: how tall its pictures may be
    QString m_pressedHref;
    QString m_hoverHref;
};
