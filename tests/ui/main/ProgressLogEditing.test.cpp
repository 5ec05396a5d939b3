// The progress window's log answers the same editing keys as the main
// window's logs, limited to copying and deleting.
#include "device/ProgressWin.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>

namespace {
// Sends Ctrl+C, Ctrl+V and Ctrl+X to the progress log in turn, on one selection, and compares
// clipboard and text after them. Sending the event directly delivers it at once, so each result
// can be read on the next line.
void press(QWidget* w, int key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::ControlModifier);
    QApplication::sendEvent(w, &down);
}
}  // namespace

TEST(ProgressLog, CopiesAndDeletesButDoesNotPaste)
{
    ProgressWin& p = ProgressWin::instance();
    p.SetActivityLog("Starting firmware load\n");
    QTextCursor c = p.ActivityLog->textCursor();
    c.setPosition(0);
    // Positions 0 to 8 cover "Starting" without the blank after it.
    c.setPosition(8, QTextCursor::KeepAnchor);
    p.ActivityLog->setTextCursor(c);
    // Other text goes in first, so "Starting" can only come from the copy.
    QApplication::clipboard()->setText("pasted");
    press(p.ActivityLog, Qt::Key_C);
    EXPECT_EQ(QApplication::clipboard()->text(), "Starting");
    press(p.ActivityLog, Qt::Key_V);
    EXPECT_EQ(p.ActivityLog->toPlainText(), "Starting firmware load\n");
    press(p.ActivityLog, Qt::Key_X);
    EXPECT_EQ(p.ActivityLog->toPlainText(), " firmware load\n");
    p.CloseIt->setEnabled(true);
    p.Close();
    QApplication::processEvents();
}
