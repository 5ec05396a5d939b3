// The display end of the status lines: the stamp and the activity log.
#include "ui/main/Window1.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

void Window1::UpdateTimeStamp() { Globals::updateTimeStamp(); }

namespace {
// The log keeps this many of the latest lines, and of a longer line (a
// server's reply may run to 64 KB) its start: a long session with verbose
// logging, or a server flooding replies, can't make it fill memory.
constexpr int kActivityLogLines = 10000;
constexpr qsizetype kActivityLogLineChars = 4096;
}  // namespace

void Window1::SetStatus()
{
    UpdateTimeStamp();
    // One block more than lines: the text ends with a line end, after which
    // an empty block stays.
    StatusField->document()->setMaximumBlockCount(kActivityLogLines + 1);
    QTextCursor c(StatusField->document());
    c.movePosition(QTextCursor::End);
    const QString& message = Globals::m_StatusMsg;
    c.insertText(Globals::mTIMESTAMP +
                 (message.size() > kActivityLogLineChars ? message.left(kActivityLogLineChars) + "..." : message) +
                 "\n");
    // Keep the end of the log in view: the line holding the end of the text
    // becomes the 9th visible line, as far as the view can scroll.
    QScrollBar* bar = StatusField->verticalScrollBar();
    const QTextBlock last = StatusField->document()->lastBlock();
    const QRectF r = StatusField->document()->documentLayout()->blockBoundingRect(last);
    const int lineHeight = QFontMetrics(StatusField->font()).lineSpacing();
    const int top = std::max(0, int(r.top()) - 8 * lineHeight);
    bar->setValue(std::min(top, bar->maximum()));
    StatusField->viewport()->repaint();
}
