// The first-start agreement: accept, decline, close box, and a missing or
// unreadable licence, each as the main window's opening sees it.
#include "tests/ui/dialogs/DialogTestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTextEdit>

using namespace dlgtest;

namespace {

// Drives the agreement window as its caller does and checks the traces an answer leaves: the
// returned bool, the main window's m_Agree, the quit request and the recorded message boxes. Where
// an answer is given inside the modal loop, it is queued with soon() before the blocking call,
// since nothing after that call runs until the window is done. The licence file in the test's own
// help folder is removed or replaced to produce the failure cases. The last test opens the window
// without a modal loop and compares its geometry before and after a resize.
const QString kMissingMessage =
    "ERROR: File not found! (License.rtf)\nThe HELP folder must be in the same\nlocation as the QM27DT Utility app.";

class Agreement : public DialogTest {
protected:
    void SetUp() override
    {
        // The base set-up must run first: if mainWindow() has to build the window here, the help
        // folder and the recorded effects are then already in place.
        DialogTest::SetUp();
        // The main window outlives a test, because closeAllDialogs() leaves it open, so an
        // agreement given earlier has to be cleared.
        mainWindow().m_Agree = false;
    }
};

}  // namespace

TEST_F(Agreement, OutcomesAsTheOpeningSeesThem)
{
    struct Case {
        const char* what;
        bool licencePresent;
        std::function<void(LicenseAgreement&)> act;
        bool goesOn;
        bool agree;
        bool missingMessage;
    };
    // Agreeing and going on are separate results. With the licence missing, a click on Yes still
    // sets m_Agree to true, yet the call returns false and a quit is requested.
    const Case cases[] = {
        {"Yes", true, [](LicenseAgreement& w) { w.PushButton1->click(); }, true, true, false},
        {"No", true, [](LicenseAgreement& w) { w.PushButton2->click(); }, false, false, false},
        {"close box", true, [](LicenseAgreement& w) { w.close(); }, false, false, false},
        {"missing licence", false, [](LicenseAgreement&) {}, false, false, true},
        {"missing licence, then Yes", false, [](LicenseAgreement& w) { w.PushButton1->click(); }, false, true, true},
        {"missing licence, close box", false, [](LicenseAgreement& w) { w.close(); }, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one fixture, so the quit request, the messages and the flag left by the
        // previous row are reset here.
        platform::clearQuitRequest();
        effects.messages.clear();
        mainWindow().m_Agree = false;
        if (!c.licencePresent)
            QFile::remove(helpFolder + "/License.rtf");
        else
            writeFile(helpFolder + "/License.rtf", readSourceFile("resources/Help/License.rtf"));
        bool loaded = false;
        soon([&] {
            LicenseAgreement& w = LicenseAgreement::instance();
            // Read before the answer is given, as the window may be gone afterwards.
            loaded = !w.TextArea1->document()->isEmpty();
            EXPECT_FALSE(w.ProgressWheel1->isVisible());
            c.act(w);
        });
        // Blocks until the window closes. The plain "missing licence" row gives no answer, so
        // there the window has to close by itself or the watchdog fails the test.
        const bool goesOn = LicenseAgreement::askAtFirstStart();
        EXPECT_EQ(goesOn, c.goesOn);
        EXPECT_EQ(loaded, c.licencePresent);
        EXPECT_EQ(mainWindow().m_Agree, c.agree);
        EXPECT_EQ(platform::quitRequested(), !c.goesOn);
        EXPECT_EQ(effects.messages, c.missingMessage ? QStringList{kMissingMessage} : QStringList{});
        EXPECT_EQ(LicenseAgreement::existing(), nullptr);
    }
}

TEST_F(Agreement, AnswerWaitsForTheTimerAndKeysAnswerNothing)
{
    mainWindow();
    LicenseAgreement& w = LicenseAgreement::instance();
    EXPECT_FALSE(w.TextArea1->toPlainText().isEmpty());
    key(w.TextArea1, Qt::Key_Return);
    key(w.TextArea1, Qt::Key_Escape);
    EXPECT_FALSE(w.isClosed());
    EXPECT_FALSE(mainWindow().m_Agree);

    w.PushButton1->click();
    EXPECT_TRUE(mainWindow().m_Agree);
    EXPECT_FALSE(w.isClosed());  // closing is the timer's
    EXPECT_TRUE(w.Timer1->isActive());
    EXPECT_EQ(w.Timer1->interval(), 250);
    // The click only started the timer; this modal loop lets it fire and close the window.
    w.ShowModal();
    EXPECT_EQ(LicenseAgreement::existing(), nullptr);
    EXPECT_FALSE(platform::quitRequested());
}

TEST_F(Agreement, UnreadableLicenceCountsAsMissing)
{
    mainWindow();
    QFile::remove(helpFolder + "/License.rtf");
    QDir().mkpath(helpFolder + "/License.rtf");  // a folder in the file's place
    // No answer is queued, so the call has to come back without one.
    EXPECT_FALSE(LicenseAgreement::askAtFirstStart());
    EXPECT_EQ(effects.messages, QStringList{kMissingMessage});

    // A help folder that was never set is as good as missing.
    platform::clearQuitRequest();
    effects.messages.clear();
    // TearDown() puts the saved folder back, so clearing the global does not reach other tests.
    Globals::appHelpFolder.clear();
    EXPECT_FALSE(LicenseAgreement::askAtFirstStart());
    EXPECT_EQ(effects.messages, QStringList{kMissingMessage});
}

TEST_F(Agreement, LayoutFollowsTheWindowEdges)
{
    mainWindow();
    LicenseAgreement& w = LicenseAgreement::instance();
    auto rect = [&](const char* name) { return w.content()->findChild<QWidget*>(name)->geometry(); };
    EXPECT_EQ(rect("StaticText1"), QRect(42, 7, 680, 20));
    EXPECT_EQ(rect("TextArea1"), QRect(15, 35, 735, 385));
    EXPECT_EQ(rect("ProgressWheel1"), QRect(366, 211, 32, 32));
    EXPECT_EQ(rect("StaticText2"), QRect(42, 432, 680, 40));
    EXPECT_EQ(rect("PushButton1"), QRect(558, 466, 80, 20));
    EXPECT_EQ(rect("PushButton2"), QRect(650, 466, 80, 20));
    EXPECT_EQ(w.TextArea1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(w.TextArea1->isReadOnly());

    w.resize(865, 603);
    QApplication::processEvents();
    // The numbers below hold only for exactly this content size. It is 100 larger each way, so the
    // text area grows from 735 by 385 to 835 by 485, while the buttons keep their size and move by
    // 100 both ways.
    ASSERT_EQ(w.content()->size(), QSize(865, 603));
    EXPECT_EQ(rect("StaticText1"), QRect(42, 7, 680, 20));
    EXPECT_EQ(rect("TextArea1"), QRect(15, 35, 835, 485));
    EXPECT_EQ(rect("ProgressWheel1"), QRect(366, 211, 32, 32));
    EXPECT_EQ(rect("StaticText2"), QRect(42, 532, 680, 40));
    EXPECT_EQ(rect("PushButton1"), QRect(658, 566, 80, 20));
    EXPECT_EQ(rect("PushButton2"), QRect(750, 566, 80, 20));
}
