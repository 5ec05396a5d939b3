// The display end of the status lines: the stamp and the activity log.
#include "ui/main/Window1.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

void Window1::UpdateTimeStamp() { Globals::updateTimeStamp(); }

void Window1::SetStatus()
{
    UpdateTimeStamp();
    QTextCursor c(StatusField->document());
    c.movePosition(QTextCursor::End);
    c.insertText(Globals::mTIMESTAMP + Globals::m_StatusMsg + "\n");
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
