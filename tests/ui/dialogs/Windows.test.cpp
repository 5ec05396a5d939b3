// The one-instance windows, the program icon, the message sheet, the
// question sheet and the start-up box.
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "ui/dialogs/ProgramIcon.h"

#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>

using namespace dlgtest;

namespace {

// Checks the behaviour the dialog windows share and the details of the small sheets. A getter
// hands out one window until it closes, then builds a new one and runs its Open again; many tests
// use this by calling instance() repeatedly, as a caller in the program would. The icon tests
// write pictures into the folder above the help folder and must clear the icon cache, which
// outlives a single test. A small probe window at the end tests the getter by itself, without any
// real dialog.
class Windows : public DialogTest {};

// A name that is not found gives an empty rectangle, so a missing control fails the comparison
// instead of crashing the run.
QRect rectOf(dialogs::DialogWindow& w, const char* name)
{
    auto* c = w.content()->findChild<QWidget*>(name);
    return c ? c->geometry() : QRect();
}

// The content area resized as the user would, edge locks applied.
void resizeContent(dialogs::DialogWindow& w, QSize size)
{
    // The menu bar takes its height from the window, so it is added on top of the wanted content
    // size; without a bar nothing is added.
    const int bar = w.installedMenuBar() ? w.installedMenuBar()->height() : 0;
    w.resize(size.width(), size.height() + bar);
    QApplication::processEvents();
    // A failed ASSERT returns only from this helper; the calling test goes on with its own checks.
    ASSERT_EQ(w.content()->size(), size);
}

}  // namespace

TEST_F(Windows, GetterKeepsOneWindowUntilItClosesThenBuildsAFreshOne)
{
    Window1& main = mainWindow();
    MyYesWindow& first = MyYesWindow::instance();
    EXPECT_FALSE(main.m_MyYesWindowResponse);
    first.LabelText->setText("question");
    main.m_MyYesWindowResponse = true;  // a second use must not run the Open again
    EXPECT_EQ(&MyYesWindow::instance(), &first);
    EXPECT_TRUE(main.m_MyYesWindowResponse);

    // Once closed, the window is forgotten by the getter at once, without waiting for the event
    // loop.
    first.Close();
    EXPECT_EQ(MyYesWindow::existing(), nullptr);
    MyYesWindow& second = MyYesWindow::instance();
    EXPECT_FALSE(main.m_MyYesWindowResponse);  // Open ran again
    EXPECT_TRUE(second.LabelText->text().isEmpty());
}

TEST_F(Windows, OnlyTheAgreementGoesWithoutTheMenuBar)
{
    mainWindow();
    // Building this list opens the windows, and they all stay open together until TearDown(). The
    // viewer's place is left null because its document has to be chosen first.
    std::vector<std::pair<const char*, dialogs::DialogWindow*>> windows = {
        {"MyMsgBoxWin", &MyMsgBoxWin::instance()},
        {"MyYesWindow", &MyYesWindow::instance()},
        {"initWin", &initWin::instance()},
        {"LicenseView", nullptr},
        {"AboutWindow", &AboutWindow::instance()},
        {"MessageWindow", &MessageWindow::instance()},
        {"CommandMacroWin", &CommandMacroWin::instance()},
        {"LicenseAgreement", &LicenseAgreement::instance()},
    };
    Globals::fileToDisplay = "License.rtf";
    // Index 3 is the "LicenseView" entry above; keep the two in step when rows are added or moved.
    windows[3].second = &LicenseView::instance();
    for (auto& [name, w] : windows) {
        SCOPED_TRACE(name);
        // Compared as std::string, since comparing two char pointers would compare addresses and
        // not text.
        const bool expectBar = std::string(name) != "LicenseAgreement";
        EXPECT_EQ(w->installedMenuBar() != nullptr, expectBar);
        if (expectBar) {
            EXPECT_NE(w->installedMenuBar()->findChild<QMenu*>("HelpMenu"), nullptr);
        }
    }
}

TEST_F(Windows, WindowsHaveTheirSizesAndTitles)
{
    mainWindow();
    // Set before the table, because the viewer is built while the table is being initialised.
    Globals::fileToDisplay = "License.rtf";
    struct Case {
        dialogs::DialogWindow* w;
        QSize size;
        QString title;
    };
    const Case cases[] = {
        {&MyMsgBoxWin::instance(), {382, 137}, ""},
        {&MyYesWindow::instance(), {509, 185}, ""},
        {&initWin::instance(), {249, 64}, "QM27DT Utility"},
        {&LicenseAgreement::instance(), {765, 503}, "Software License Agreement"},
        {&LicenseView::instance(), {765, 503}, "QM27DT License Agreement"},
        {&AboutWindow::instance(), {398, 213}, "About"},
        {&MessageWindow::instance(), {333, 120}, "QM27DT New Firmware"},
        {&CommandMacroWin::instance(), {594, 525}, "Edit Macros"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // The content area is measured, so the height of a menu bar does not count.
        EXPECT_EQ(c.w->content()->size(), c.size);
        EXPECT_EQ(c.w->title(), c.title);
    }
}

TEST_F(Windows, IconIsRetriedWhileMissingThenKeptWithItsMask)
{
    // The cache is shared by the whole process, so an icon loaded by an earlier test would hide
    // the missing file.
    dialogs::forgetIconCacheForTests();
    // The help folder is a subfolder of the resources folder, so its parent is where the icon
    // files go.
    const QString resources = QFileInfo(helpFolder).absolutePath();
    // A failed load must not be remembered, or the icon written further down would never appear.
    EXPECT_TRUE(dialogs::icon48().isNull());
    EXPECT_TRUE(MyMsgBoxWin::instance().Canvas1->pixmap().isNull());
    // Closed so that the next instance() builds a new sheet, whose canvas takes the icon afresh.
    MyMsgBoxWin::instance().Close();

    // A red square whose mask clears the left half.
    QImage icon(48, 48, QImage::Format_RGB32);
    icon.fill(Qt::red);
    ASSERT_TRUE(icon.save(resources + "/icon-48.png"));
    QImage mask(48, 48, QImage::Format_RGB32);
    mask.fill(Qt::white);
    // White means clear and black means opaque: columns 0 to 23 stay white and 24 to 47 turn
    // black, so pixel 5 ends with alpha 0 and pixel 40 with 255. The temporary painter ends with
    // this statement, before the mask is saved.
    QPainter(&mask).fillRect(24, 0, 24, 48, Qt::black);
    ASSERT_TRUE(mask.save(resources + "/icon-48-mask.png"));

    const QPixmap shown = MyMsgBoxWin::instance().Canvas1->pixmap();
    ASSERT_FALSE(shown.isNull());
    const QImage img = shown.toImage();
    EXPECT_EQ(qAlpha(img.pixel(5, 20)), 0);
    EXPECT_EQ(qAlpha(img.pixel(40, 20)), 255);
    EXPECT_EQ(QColor(img.pixel(40, 20)).red(), 255);

    // Once loaded it stays, even when the file changes or goes.
    QFile::remove(resources + "/icon-48.png");
    // Equal cache keys mean the very same pixmap, not one that was loaded again.
    EXPECT_EQ(dialogs::icon48().cacheKey(), shown.cacheKey());
    // Keeps this test's red icon from reaching later tests.
    dialogs::forgetIconCacheForTests();
}

TEST_F(Windows, IconWithoutItsMaskStillShows)
{
    dialogs::forgetIconCacheForTests();
    const QString resources = QFileInfo(helpFolder).absolutePath();
    QImage icon(48, 48, QImage::Format_RGB32);
    icon.fill(Qt::blue);
    ASSERT_TRUE(icon.save(resources + "/icon-48.png"));
    // The mask file exists but cannot be decoded, which must not cost the icon itself.
    writeFile(resources + "/icon-48-mask.png", "not a picture");
    mainWindow();
    EXPECT_FALSE(MyYesWindow::instance().Canvas1->pixmap().isNull());
    dialogs::forgetIconCacheForTests();
}

TEST_F(Windows, TheShippedIconAndMaskAreReadable)
{
    dialogs::forgetIconCacheForTests();
    const QString resources = QFileInfo(helpFolder).absolutePath();
    // QFile::copy does not overwrite, so this relies on the fresh resources folder. A failed copy
    // shows up below as a null icon.
    QFile::copy(testsupport::sourceDir() + "/resources/icon-48.png", resources + "/icon-48.png");
    QFile::copy(testsupport::sourceDir() + "/resources/icon-48-mask.png", resources + "/icon-48-mask.png");
    const QPixmap icon = dialogs::icon48();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(48, 48));
    const QImage img = icon.toImage();
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);      // a clear corner
    EXPECT_EQ(qAlpha(img.pixel(20, 32)), 255);  // the board
    dialogs::forgetIconCacheForTests();
}

TEST_F(Windows, MessageSheetShowsTheLatestTextAndClosesOnEscapeOnly)
{
    MyMsgBoxWin::instance().MyMsgBoxText->setText("Module found\nrunning its main firmware");
    MyMsgBoxWin::instance().Show();
    MyMsgBoxWin& sheet = MyMsgBoxWin::instance();
    EXPECT_TRUE(sheet.MyMsgBoxText->font().bold());
    EXPECT_EQ(rectOf(sheet, "MyMsgBoxText"), QRect(88, 41, 266, 76));
    EXPECT_EQ(rectOf(sheet, "PushButton1"), QRect(274, 105, 80, 20));
    EXPECT_EQ(rectOf(sheet, "Canvas1"), QRect(20, 41, 48, 48));

    // The sheet is still open, so both calls reach the same window and only replace its text.
    MyMsgBoxWin::instance().MyMsgBoxText->setText("second");
    MyMsgBoxWin::instance().Show();
    EXPECT_EQ(&MyMsgBoxWin::instance(), &sheet);
    EXPECT_EQ(sheet.MyMsgBoxText->text(), "second");

    // The label keeps its frame when the sheet grows.
    resizeContent(sheet, {600, 300});
    EXPECT_EQ(rectOf(sheet, "MyMsgBoxText"), QRect(88, 41, 266, 76));

    // Return goes to the button itself, the place where it would most likely act, and still must
    // not close the sheet.
    key(sheet.PushButton1, Qt::Key_Return);
    EXPECT_FALSE(sheet.isClosed());
    key(sheet.MyMsgBoxText, Qt::Key_Escape);
    EXPECT_TRUE(sheet.isClosed());
    EXPECT_TRUE(MyMsgBoxWin::instance().MyMsgBoxText->text().isEmpty());  // a new sheet
}

TEST_F(Windows, QuestionSheetAnswersTrueOnlyForYes)
{
    Window1& main = mainWindow();
    struct Case {
        const char* what;
        std::function<void(MyYesWindow&)> act;
        bool answer;
    };
    const Case cases[] = {
        {"Yes", [](MyYesWindow& w) { w.YesButton->click(); }, true},
        {"Cancel", [](MyYesWindow& w) { w.CancelButton->click(); }, false},
        {"Escape", [](MyYesWindow& w) { key(w.LabelText, Qt::Key_Escape); }, false},
        {"close box", [](MyYesWindow& w) { w.close(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        main.m_MyYesWindowResponse = true;  // an earlier Yes must not carry over
        // This first instance() builds the sheet, and its Open resets the answer to false before
        // the question is shown.
        MyYesWindow::instance().LabelText->setText(
            "The folder path entered does not exist\nDo you want to create this folder?");
        MyYesWindow::instance().LabelText2->setText("/media/nothing/here");
        bool returnChangedNothing = false;
        soon([&] {
            MyYesWindow& w = MyYesWindow::instance();
            key(w.YesButton, Qt::Key_Return);
            // Return on the Yes button must neither close the sheet nor count as a Yes; this is
            // recorded before the real answer is given.
            returnChangedNothing = !w.isClosed() && !main.m_MyYesWindowResponse;
            c.act(w);
        });
        // Returns once the queued answer has closed the sheet, so the next row starts with a new
        // one.
        MyYesWindow::instance().ShowModal();
        EXPECT_TRUE(returnChangedNothing);
        EXPECT_EQ(main.m_MyYesWindowResponse, c.answer);
        EXPECT_EQ(MyYesWindow::existing(), nullptr);
    }
}

TEST_F(Windows, QuestionSheetLayoutAndFocusOnEachActivation)
{
    mainWindow();
    MyYesWindow& w = MyYesWindow::instance();
    EXPECT_EQ(rectOf(w, "GroupBox1"), QRect(7, 24, 495, 121));
    EXPECT_EQ(rectOf(w, "LabelText"), QRect(80, 39, 410, 48));
    EXPECT_EQ(rectOf(w, "LabelText2"), QRect(80, 89, 410, 48));
    EXPECT_EQ(w.LabelText->font().pixelSize(), 14);
    EXPECT_TRUE(w.LabelText->font().bold());
    EXPECT_FALSE(w.LabelText2->font().bold());

    // The buttons follow the bottom edge; the labels keep their frames.
    resizeContent(w, {509, 285});
    EXPECT_EQ(rectOf(w, "YesButton"), QRect(318, 257, 80, 20));
    EXPECT_EQ(rectOf(w, "CancelButton"), QRect(410, 257, 80, 20));
    EXPECT_EQ(rectOf(w, "LabelText2"), QRect(80, 89, 410, 48));

    // Two rounds, because the focus has to return to Cancel on every activation and not only on
    // the first.
    for (int round = 0; round < 2; ++round) {
        w.YesButton->setFocus();
        QEvent activate(QEvent::WindowActivate);
        // Sent by hand, so the test does not depend on the desktop really activating the window.
        QApplication::sendEvent(&w, &activate);
        EXPECT_EQ(w.focusWidget(), w.CancelButton) << "activation " << round;
    }
}

TEST_F(Windows, StartUpBoxFollowsTheMainWindowAndIgnoresTheUsersClose)
{
    Window1& main = mainWindow();
    // The position is set before Show() and must survive it.
    initWin::instance().setLeft(main.Left() + 200);
    initWin::instance().StaticText1->setText("Initializing...");
    initWin::instance().Show();
    initWin& box = initWin::instance();
    EXPECT_EQ(box.Left(), main.Left() + 200);
    EXPECT_EQ(rectOf(box, "StaticText1"), QRect(10, 15, 219, 29));
    EXPECT_TRUE(box.StaticText1->alignment() & Qt::AlignHCenter);
    EXPECT_FALSE(box.windowFlags() & Qt::WindowCloseButtonHint);

    box.close();  // the system's close: refused
    EXPECT_FALSE(box.isClosed());
    key(box.StaticText1, Qt::Key_Escape);
    EXPECT_FALSE(box.isClosed());
    // Close() is the program's own way to end the box and works, unlike QWidget's close() above.
    initWin::instance().Close();
    EXPECT_EQ(initWin::existing(), nullptr);
}

namespace {

// Declared ahead because the window's Open calls a getter that in turn needs the window's type.
class ProbeWindow;
dialogs::Getter<ProbeWindow>& probeGetter();

// A window whose Open asks its own getter, as the main window's opening does.
class ProbeWindow : public dialogs::DialogWindow {
public:
    // The address the getter returned during Open, for the test to compare with the finished
    // window.
    ProbeWindow* seenInOpen = nullptr;
    int opens = 0;

protected:
    dialogs::WindowProps props() const override
    {
        dialogs::WindowProps p;
        p.size = QSize(100, 80);
        return p;
    }
    void CreateControls() override {}
    void Event_Open() override
    {
        ++opens;
        // Runs while the outer get() is still building this window. The getter has to know the
        // window already; building another here would call Open again, without end.
        seenInOpen = &probeGetter().get();
    }
};

dialogs::Getter<ProbeWindow>& probeGetter()
{
    // Made on the first call and kept until the program ends, so every caller shares the same
    // single window.
    static dialogs::Getter<ProbeWindow> getter;
    return getter;
}

}  // namespace

TEST_F(Windows, GetterUsedInsideTheOpenGetsTheWindowBeingBuilt)
{
    ProbeWindow& w = probeGetter().get();
    EXPECT_EQ(w.seenInOpen, &w);
    // One opening shows that the nested call neither built a second window nor ran Open twice.
    EXPECT_EQ(w.opens, 1);
    EXPECT_EQ(&probeGetter().get(), &w);
    // closeAllDialogs() does not know this window, so the test has to close it itself.
    w.Close();
    EXPECT_EQ(probeGetter().existing(), nullptr);
}
