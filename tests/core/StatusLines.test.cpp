/*
 * Checks what a status view receives when a line goes through Globals::SetStatusText: the stamped
 * text, the verbose filter, and the work still done for a suppressed line. The fixture installs a
 * recording view and a virtual clock, so the log can be compared exactly, and detaches the view
 * afterwards.
 */
#include "core/Globals.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>
#include <QTimer>

namespace {

class RecordingView : public StatusView {
public:
    void UpdateTimeStamp() override
    {
        Globals::updateTimeStamp();
        ++stamps;
    }
    void SetStatus() override
    {
        UpdateTimeStamp();
        log += Globals::mTIMESTAMP + Globals::m_StatusMsg + "\n";
    }
    QString log;
    int stamps = 0;
};

class StatusLinesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Globals::setStatusView(&view);
        Globals::m_Verbose = false;
        Globals::m_StatusMsg.clear();
    }
    void TearDown() override
    {
        Globals::setStatusView(nullptr);
        Globals::m_Verbose = false;
    }
    platform::VirtualClock clock;
    // Declared after clock because it refers to it: members are destroyed in reverse order, so the
    // clock outlives its use here.
    platform::ScopedClock scoped{clock};
    RecordingView view;
};

}  // namespace

TEST_F(StatusLinesTest, ShownLineCarriesTheTimeOfDay)
{
    // 9:05:02 is 32702 seconds, given in milliseconds; added to 12:00:01 it makes 21:05:03.
    clock.advance((9 * 3600 + 5 * 60 + 2) * 1000.0);  // starts at 12:00:01
    Globals::SetStatusText("Ready", false);
    EXPECT_EQ(view.log, "21:05:03 Ready\n");
    EXPECT_EQ(Globals::m_StatusMsg, "Ready");
}

TEST_F(StatusLinesTest, VerboseFilter)
{
    struct Case {
        bool verboseOn;
        bool verboseOnly;
        bool shown;
    };
    const Case cases[] = {{false, true, false}, {false, false, true}, {true, true, true}, {true, false, true}};
    for (const Case& c : cases) {
        view.log.clear();
        // The marker shows whether the message was replaced; a suppressed line must leave it.
        Globals::m_StatusMsg = "previous";
        Globals::m_Verbose = c.verboseOn;
        Globals::SetStatusText("line", c.verboseOnly);
        EXPECT_EQ(!view.log.isEmpty(), c.shown) << c.verboseOn << c.verboseOnly;
        EXPECT_EQ(Globals::m_StatusMsg, c.shown ? "line" : "previous");
    }
}

TEST_F(StatusLinesTest, SuppressedLineStillStampsAndRunsEventsOnce)
{
    bool ran = false;
    // A zero timer fires only when events are processed, so ran proves that SetStatusText does so
    // itself.
    QTimer::singleShot(0, [&] { ran = true; });
    const int stampsBefore = view.stamps;
    Globals::SetStatusText("hidden", true);
    EXPECT_TRUE(ran);
    EXPECT_EQ(view.stamps, stampsBefore + 1);
    EXPECT_TRUE(view.log.isEmpty());
}

TEST_F(StatusLinesTest, EmptyAndMultiLineMessages)
{
    Globals::SetStatusText("", false);
    Globals::SetStatusText("first\nsecond", false);
    EXPECT_EQ(view.log, "12:00:01 \n12:00:01 first\nsecond\n");
}
