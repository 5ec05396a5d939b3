#include "help/engine/TomewiseEngine.h"
#include "core/Globals.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>

namespace {

// A help window that only writes down what the engine asks of it.
class RecordingViewer : public HelpViewer {
public:
    // The log is held by reference, so the fixture's list must live as long as the window does.
    RecordingViewer(QStringList& log, bool failStart) : m_log(log), m_failStart(failStart)
    {
        m_widget = new QWidget;
        m_log << "create";
    }
    ~RecordingViewer() override { delete m_widget; }

    void takeSettings(const HelpSettings& s) override
    {
        // Keeps a copy, so a test can read the settings after the engine's call has returned.
        settings = s;
        m_log << "settings";
    }
    void setTitle(const QString& title) override { m_log << "title:" + title; }
    void CustomizeHelp() override { m_log << "customize"; }
    bool StartError() const override { return m_failStart; }
    // Nothing here makes the widget visible, so "show(again)" appears in the log only if the
    // widget was already shown some other way.
    void Show() override { m_log << (m_widget->isVisible() ? "show(again)" : "show"); }
    void OpenPage(const QString& page) override { m_log << "open:" + page; }
    void OpenSearch(const QString& text) override { m_log << "search:" + text; }
    void setFrame(int top, int left, int width, int height) override
    {
        m_log << QString("frame:%1,%2,%3,%4").arg(top).arg(left).arg(width).arg(height);
    }
    // Closing only records the fact. The object stays alive in the fixture, which lets a test look
    // at a window the engine has already dropped.
    void Close() override
    {
        m_log << "close";
        closed = true;
    }
    QWidget* widget() override { return m_widget; }

    HelpSettings settings;
    bool closed = false;

private:
    QStringList& m_log;
    bool m_failStart;
    QWidget* m_widget;
};

class TomewiseEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Globals::appHelpFolder = "/opt/qm27dt/Resources/Help";
        TomewiseEngine::setMainWindowCorner([this] {
            log << "main window";
            return QPoint(100, 50);
        });
        // The fixture keeps ownership and the engine gets a plain pointer, so the engine must not
        // delete it. The pointer stays good when the vector grows, because only the unique_ptr
        // moves. failStart is read when a window is made, not when the hook is installed.
        help::setViewerMaker([this]() -> HelpViewer* {
            viewers.push_back(std::make_unique<RecordingViewer>(log, failStart));
            return viewers.back().get();
        });
    }
    void TearDown() override
    {
        // Both hooks capture this fixture and would point at a destroyed object if they outlived
        // the test.
        help::setViewerMaker(nullptr);
        TomewiseEngine::setMainWindowCorner(nullptr);
    }

    QStringList log;
    bool failStart = false;
    std::vector<std::unique_ptr<RecordingViewer>> viewers;
};

}  // namespace

TEST_F(TomewiseEngineTest, ConstructorTouchesTheMainWindowFirstAndSetsTheDefaults)
{
    TomewiseEngine engine;
    // The single entry also proves that building the engine makes no window.
    EXPECT_EQ(log, QStringList{"main window"});
    // The frame is offset by 80 from the corner at x 100, y 50: top is 50 + 80 = 130 and left is
    // 100 + 80 = 180.
    EXPECT_EQ(TomewiseGlobals::TWHelpTop, 130);
    EXPECT_EQ(TomewiseGlobals::TWHelpLeft, 180);
    EXPECT_EQ(TomewiseGlobals::TWHelpWidth, 950);
    EXPECT_EQ(TomewiseGlobals::TWHelpHeight, 400);
    EXPECT_TRUE(engine.AutoSet);
    EXPECT_EQ(engine.FontName, "Arial");
    EXPECT_EQ(engine.AltFont, "Helvetica");
    EXPECT_EQ(engine.FontSize, 11);
    EXPECT_TRUE(engine.UseFullTextSearch);
    EXPECT_TRUE(engine.ShowSearchHighlights);
    EXPECT_FALSE(engine.ShowPrintButton);
    EXPECT_FALSE(engine.UseVirtualVolume);
    EXPECT_EQ(engine.HomePage, "QM27DTUtility.htm");
    EXPECT_EQ(engine.HelpTitle, "QM27DT Utility Help");
    EXPECT_EQ(engine.HelpFolder, Globals::appHelpFolder);
}

TEST_F(TomewiseEngineTest, RunClosesTheOpenWindowThenCreatesFillsShowsAndOpens)
{
    TomewiseEngine engine;
    log.clear();
    engine.Run("/opt/qm27dt/Resources/Help/QM27DTUtility.htm");
    // No "close" comes first because no window is open yet, and no "frame" comes last because
    // AutoSet is still on.
    EXPECT_EQ(log, (QStringList{"create", "settings", "title:QM27DT Utility Help", "customize", "show",
                                "open:/opt/qm27dt/Resources/Help/QM27DTUtility.htm"}));
    const HelpSettings& s = viewers[0]->settings;
    EXPECT_EQ(s.HelpFolder, "/opt/qm27dt/Resources/Help");
    // The engine holds only the file name as HomePage, but the window receives it joined to the
    // help folder.
    EXPECT_EQ(s.HomePage, "/opt/qm27dt/Resources/Help/QM27DTUtility.htm");
    EXPECT_EQ(s.FontSize, 11);
    EXPECT_TRUE(s.PrintSettings.isEmpty());
    EXPECT_EQ(TomewiseEngine::openViewer(), viewers[0].get());

    // The second request closes the first window before it makes the next; a
    // print setting is handed over when the engine holds one; the remembered
    // frame is applied after opening only when AutoSet is off.
    log.clear();
    engine.PrintSettings = "A4";
    engine.AutoSet = false;
    engine.RunSearch("port");
    // The frame values are the defaults set by the constructor, in the order top, left, width,
    // height.
    EXPECT_EQ(log, (QStringList{"close", "create", "settings", "title:QM27DT Utility Help", "customize", "show",
                                "search:port", "frame:130,180,950,400"}));
    EXPECT_TRUE(viewers[0]->closed);
    EXPECT_EQ(viewers[1]->settings.PrintSettings, "A4");
    EXPECT_EQ(TomewiseEngine::openViewer(), viewers[1].get());
}

TEST_F(TomewiseEngineTest, AWindowThatCannotStartIsClosedUnshown)
{
    TomewiseEngine engine;
    // Setting this after the engine is built still works, as the window is made only inside Run.
    failStart = true;
    log.clear();
    engine.Run("/x/QM27DTUtility.htm");
    // The start error is asked for after "customize", so the window is fully set up before it is
    // given up. No "show" or "open" may appear.
    EXPECT_EQ(log, (QStringList{"create", "settings", "title:QM27DT Utility Help", "customize", "close"}));
    EXPECT_EQ(TomewiseEngine::openViewer(), nullptr);
    // Script links run nothing.
    engine.RunScript("rm -rf ~");
}
