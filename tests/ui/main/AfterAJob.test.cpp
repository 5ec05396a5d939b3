// What the user sees once a job that refused their input has ended: the
// folder field shows the folder in use, and the terminal shows none of the
// job's own exchange with the module.
#include "tests/support/MainWindowFixture.h"

#include "tests/support/DeviceFixtures.h"
#include "ui/main/JobScope.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace std::chrono_literals;
using testsupport::pump;
using testsupport::waitUntil;

using AfterAJobTest = MainWindowTest;

// Return, Enter and Tab each confirm a typed folder; during a job each is
// refused with its line, and the field shows the folder in use again.
TEST_F(AfterAJobTest, AFolderRefusedDuringAJobLeavesTheFolderInUseShown)
{
    Window1& w = openReady();
    showPage(1);
    const QString inUse = Globals::m_FolderPath;
    ASSERT_FALSE(inUse.isEmpty());
    const QString typed = testsupport::freshFolder("typed-during-a-job") + "/";
    struct Confirm {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString text;
    };
    const Confirm confirms[] = {{"Return", Qt::Key_Return, Qt::NoModifier, "\r"},
                                {"Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r"},
                                {"Tab", Qt::Key_Tab, Qt::NoModifier, "\t"}};
    {
        const JobScope job("the firmware load", "Sending firmware");
        ASSERT_TRUE(job.started());
        for (const Confirm& c : confirms) {
            SCOPED_TRACE(c.name);
            w.FolderPath->setText(typed);
            QKeyEvent press(QEvent::KeyPress, c.key, c.mods, c.text);
            QApplication::sendEvent(w.FolderPath, &press);
            EXPECT_EQ(w.FolderPath->text(), inUse);
            EXPECT_EQ(Globals::m_FolderPath, inUse);
        }
    }
    const QString refusal = "Changing the firmware folder is not possible now: the firmware load is running.";
    EXPECT_EQ(logLines(w).count(refusal), 3) << log().toStdString();
    EXPECT_EQ(w.FolderPath->text(), inUse);
}

// A module slow enough to miss the version check's line-speed waits answers
// the last probe after the check has ended; that ";" is the check's, and the
// terminal never shows it. The user's next command and its answer show as usual.
TEST_F(AfterAJobTest, ALateReplyToAJobsProbeNeverReachesTheTerminal)
{
    qm27dtsim::Options slow;
    slow.replyLatencyMs = 600;  // the line-speed probe waits 500 ms
    testsupport::SimulatedModule module(slow);
    ASSERT_TRUE(module.started);
    ports = {module.path()};
    writePrefs("First\n1\nPortName\n" + module.path().toUtf8() + "\n");
    Window1& w = openReady();
    ASSERT_TRUE(w.Serial1->isOpen());
    showPage(2);
    w.GetRevButton->click();
    ASSERT_TRUE(waitUntil([] { return JobScope::running(); }, 5s));
    ASSERT_TRUE(waitUntil([] { return !JobScope::running(); }, 30s));
    // The late ";" comes 100 ms after the check gave up on it.
    pump(600ms);
    EXPECT_EQ(w.TesterTermField->toPlainText(), "");

    w.TesterField->setText("V;");
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(w.TesterField, &press);
    ASSERT_TRUE(waitUntil([&] { return w.TesterTermField->toPlainText().endsWith("V1.23;"); }, 5s))
        << w.TesterTermField->toPlainText().toStdString();
    EXPECT_EQ(w.TesterTermField->toPlainText(), "\nV;\nV1.23;");
}
