#pragma once

// Shared by the help window tests: a help book of the test's own, the help
// dialogs and desktop effects recorded, and the engine opening real help
// windows.

#include "core/Globals.h"
#include "help/engine/HelpPictures.h"
#include "help/engine/TomewiseEngine.h"
#include "help/viewer/HelpCanvas.h"
#include "help/viewer/HtmlView.h"
#include "help/viewer/RowList.h"
#include "help/viewer/TomewiseViewer.h"
#include "platform/Effects.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestHome.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>

#include <functional>

namespace helptest {

using testsupport::writeFile;

inline QByteArray page(const QByteArray& title, const QByteArray& body)
{
    return "<html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>" + body + "</body></html>";
}

using testsupport::waitUntil;

// The check's CPU limit for pages Qt lays out in a share of the real one.
// The sanitizer's check takes several times the CPU over Qt's allocations,
// so its builds give it as many times the limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kCheckCpuMs = 8 * help::PageLayoutCheck::kCpuMs;
#else
constexpr qint64 kCheckCpuMs = help::PageLayoutCheck::kCpuMs;
#endif

// Waits until the view's load has ended: every page goes through the check.
inline bool settled(HtmlView& view)
{
    return waitUntil([&] { return !view.checking(); }, std::chrono::seconds(60));
}

// The same for every help view open: after a click or a key that may open a page.
inline bool settledAll()
{
    return waitUntil(
        [] {
            for (QWidget* w : QApplication::allWidgets())
                if (const auto* view = qobject_cast<HtmlView*>(w); view && view->checking())
                    return false;
            return true;
        },
        std::chrono::seconds(60));
}

class DialogRecorder : public TomewiseGlobals::HelpDialogs {
public:
    void caution(const QString& headline, const QString& explanation) override
    {
        shown << headline + "|" + explanation;
        explanations << explanation;
    }
    QStringList shown;
    QStringList explanations;
};

class HelpWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedHelp = Globals::appHelpFolder;
        m_savedEffects = platform::installedEffects();
        platform::setEffects(&fx);
        TomewiseGlobals::setHelpDialogs(&dialogs);
        help::setFolder(testsupport::sourceDir() + "/resources");
        TomewiseViewer::registerWithEngine();
        TomewiseEngine::setMainWindowCorner([] { return QPoint(10, 20); });
        folder = testsupport::freshFolder("help") + "/Help";
        QDir().mkpath(folder);
    }
    void TearDown() override
    {
        if (HelpViewer* v = TomewiseEngine::openViewer())
            v->Close();
        flush();
        TomewiseGlobals::Tomewise.reset();
        TomewiseGlobals::setHelpDialogs(nullptr);
        platform::setEffects(m_savedEffects);
        help::setViewerMaker(nullptr);
        TomewiseEngine::setMainWindowCorner(nullptr);
        Globals::appHelpFolder = m_savedHelp;
    }

    static void flush()
    {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A small book: a start page at the top, one chapter two levels deep.
    void writeSmallBook()
    {
        writeFile(folder + "/twtoc.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<helpbook>
  <page name="Start" source="QM27DTUtility.htm"/>
  <chapter name="Outer">
    <chapter name="Inner">
      <page name="Deep" source="pages/deep.htm"/>
    </chapter>
    <page name="Shallow" source="pages/shallow.htm"/>
  </chapter>
  <chapter name="Sibling">
    <page name="Other" source="pages/other.htm"/>
  </chapter>
</helpbook>
)");
        writeFile(folder + "/twindex.xml", "<helpindex/>");
        writeFile(folder + "/QM27DTUtility.htm", page("Start", "<h1>Start page</h1><p>Welcome here.</p>"));
        writeFile(folder + "/pages/deep.htm", page("Deep", "<p>Deep page.</p>"));
        writeFile(folder + "/pages/shallow.htm", page("Shallow", "<p>Shallow page.</p>"));
        writeFile(folder + "/pages/other.htm", page("Other", "<p>Other page.</p>"));
    }

    // Runs the engine on folder's start page; the open window, or nullptr.
    TomewiseViewer* run(const QString& helpFolder)
    {
        Globals::appHelpFolder = helpFolder;
        TomewiseGlobals::Tomewise = std::make_unique<TomewiseEngine>();
        TomewiseGlobals::Tomewise->Run(QDir(helpFolder).filePath("QM27DTUtility.htm"));
        flush();
        auto* viewer = dynamic_cast<TomewiseViewer*>(TomewiseEngine::openViewer());
        // The start page is shown once its check has passed it.
        if (viewer)
            settled(*viewer->HelpView);
        return viewer;
    }

    static QStringList rows(RowList* list)
    {
        QStringList out;
        for (int i = 0; i < list->ListCount(); ++i)
            out << list->List(i);
        return out;
    }

    platform::RecordingEffects fx;
    DialogRecorder dialogs;
    QString folder;

private:
    QString m_savedHelp;
    platform::Effects* m_savedEffects = nullptr;
};

}  // namespace helptest
