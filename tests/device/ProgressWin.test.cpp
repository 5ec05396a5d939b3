// The progress window: its form, its log and its lifecycle.
#include "device/ProgressWin.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

namespace {

// Drives the single progress window through its public widgets and checks its layout, its log, its
// insertion point and what survives a close. ProgressWin::instance() creates and shows the window
// on first use, while ProgressWin::existing() gives null when none is open. The window outlives
// the test that opened it, so the fixture closes a leftover one before and after each test. It
// enables CloseIt before closing, because a window whose Close button is disabled stays open when
// asked to close.
struct ProgressWindow : ::testing::Test {
    void SetUp() override { closeIfOpen(); }
    void TearDown() override { closeIfOpen(); }
    static void closeIfOpen()
    {
        if (auto* w = ProgressWin::existing()) {
            w->CloseIt->setEnabled(true);
            w->Close();
        }
        QApplication::processEvents();
    }
};

// Delivers one key press straight to the widget. sendEvent returns after the widget has handled
// it, so the caller can check the text at once.
void type(QWidget* w, int key, const QString& text)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &down);
}

}  // namespace

TEST_F(ProgressWindow, FormMatchesTheLayout)
{
    // Has to come before instance(), which would create the window.
    EXPECT_EQ(ProgressWin::existing(), nullptr);
    ProgressWin& w = ProgressWin::instance();
    EXPECT_EQ(ProgressWin::existing(), &w);
    EXPECT_TRUE(w.isVisible()) << "the first reference shows it";
    EXPECT_EQ(w.windowTitle(), "Loading QM27DT Firmware");
    EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(w.MenuBarVisible());
    EXPECT_EQ(w.centralWidget()->size(), QSize(500, 317));
    EXPECT_EQ(w.ActivityLog->geometry(), QRect(20, 28, 460, 225));
    EXPECT_EQ(w.GroupBox1->geometry(), QRect(12, 19, 476, 242));
    EXPECT_EQ(w.ProgressBar1->geometry(), QRect(12, 280, 360, 20));
    EXPECT_EQ(w.CloseIt->geometry(), QRect(408, 277, 80, 20));
    EXPECT_TRUE(w.ActivityLog->toPlainText().isEmpty());
    EXPECT_FALSE(w.ActivityLog->isReadOnly());
    EXPECT_EQ(w.ProgressBar1->value(), 0);
    EXPECT_EQ(w.ProgressBar1->maximum(), 100);
    EXPECT_EQ(w.CloseIt->text(), "Close");
    EXPECT_FALSE(w.CloseIt->isEnabled());
}

TEST_F(ProgressWindow, LogAppendsUnchangedAndKeepsItsEndInView)
{
    ProgressWin& w = ProgressWin::instance();
    w.SetActivityLog("Starting ");
    w.SetActivityLog("firmware load\n");
    EXPECT_EQ(w.ActivityLog->toPlainText(), "Starting firmware load\n") << "no end of line of its own";
    for (int i = 0; i < 200; ++i)
        w.SetActivityLog("line " + QString::number(i) + "\n");
    QScrollBar* bar = w.ActivityLog->verticalScrollBar();
    // The 200 lines must overflow the view. With a maximum of 0 the comparison below would hold
    // even if nothing scrolled.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(0);  // the user scrolled to the top
    w.SetActivityLog("last\n");
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(ProgressWindow, InsertionPointGoesToTheEndAfterEveryChange)
{
    ProgressWin& w = ProgressWin::instance();
    w.SetActivityLog("abcdef\n");
    // textCursor() returns a copy, so moving it has no effect on the widget until setTextCursor().
    QTextCursor c = w.ActivityLog->textCursor();
    c.setPosition(2);
    w.ActivityLog->setTextCursor(c);
    w.ActivityLog->setFocus();
    // The x goes in at position 2, then the insertion point jumps to the end, position 8 of
    // "abxcdef\n".
    type(w.ActivityLog, Qt::Key_X, "x");
    EXPECT_EQ(w.ActivityLog->toPlainText(), "abxcdef\n") << "typed where the insertion point was";
    EXPECT_EQ(w.ActivityLog->textCursor().position(), w.ActivityLog->toPlainText().size());
    EXPECT_FALSE(w.ActivityLog->textCursor().hasSelection());

    // A selection made before the loader appends is gone afterwards.
    c.setPosition(0);
    // KeepAnchor leaves the anchor at 0, which selects "abx".
    c.setPosition(3, QTextCursor::KeepAnchor);
    w.ActivityLog->setTextCursor(c);
    w.SetActivityLog("more\n");
    EXPECT_EQ(w.ActivityLog->textCursor().position(), w.ActivityLog->toPlainText().size());
    EXPECT_FALSE(w.ActivityLog->textCursor().hasSelection());
}

TEST_F(ProgressWindow, NoCloseWhileCloseIsDisabledAndANewWindowAfterClose)
{
    ProgressWin& w = ProgressWin::instance();
    w.SetActivityLog("first load\n");
    // Moves the bar away from its defaults, so that the 100 and 0 found in the second window show
    // a fresh form.
    w.ProgressBar1->setMaximum(32192);
    w.ProgressBar1->setValue(32192);
    w.close();  // the window manager's close
    QApplication::processEvents();
    EXPECT_EQ(ProgressWin::existing(), &w);
    EXPECT_TRUE(w.isVisible());

    w.CloseIt->setEnabled(true);
    w.CloseIt->click();
    // Checked before events are processed: the closed window must be out of reach as soon as
    // click() returns.
    EXPECT_EQ(ProgressWin::existing(), nullptr);
    QApplication::processEvents();

    ProgressWin& again = ProgressWin::instance();
    EXPECT_TRUE(again.ActivityLog->toPlainText().isEmpty());
    EXPECT_EQ(again.ProgressBar1->maximum(), 100);
    EXPECT_EQ(again.ProgressBar1->value(), 0);
    EXPECT_FALSE(again.CloseIt->isEnabled());
}

TEST_F(ProgressWindow, AWindowLeftOpenKeepsItsLogForTheNextLoad)
{
    ProgressWin& w = ProgressWin::instance();
    w.SetActivityLog("first load\n");
    w.CloseIt->setEnabled(true);
    // A changed form setting shows that the next instance() call hands back the window as it was
    // left.
    w.setMenuBarVisible(true);
    EXPECT_EQ(&ProgressWin::instance(), &w);
    w.SetActivityLog("second load\n");
    EXPECT_EQ(w.ActivityLog->toPlainText(), "first load\nsecond load\n");
    EXPECT_TRUE(w.MenuBarVisible());
}
