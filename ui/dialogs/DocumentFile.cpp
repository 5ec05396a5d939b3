/*
 * Creates read-only text areas and fills them from RTF files. A small file is read straight into
 * the area's own document; a larger one goes through a temporary document, from which only the
 * plain text is taken.
 */
#include "ui/dialogs/DocumentFile.h"

#include "platform/RtfReader.h"

#include <QFile>
#include <QFileInfo>
#include <QTextDocument>
#include <QTextEdit>

namespace dialogs {

bool loadRtfFile(const QString& path, QTextEdit* area)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    file.close();
    // Exactly 262144 bytes still counts as small. A file of 300000 bytes takes the other branch
    // and is announced as 292 KB, because the division drops the remainder.
    if (data.size() <= kLargestFormattedDocument) {
        platform::readRtf(data, *area->document());
    } else {
        QTextDocument formatted;
        platform::readRtf(data, formatted);
        area->setPlainText("This document is too large to show with its formatting (" +
                           QString::number(data.size() / 1024) + " KB); it is shown as plain text.\n\n" +
                           formatted.toPlainText());
    }
    area->moveCursor(QTextCursor::Start);
    area->update();
    return true;
}

QTextEdit* makeDocumentArea(QWidget* parent)
{
    auto* area = new QTextEdit(parent);
    area->setReadOnly(true);
    area->setAcceptRichText(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setLineWrapMode(QTextEdit::WidgetWidth);
    area->setFocusPolicy(Qt::ClickFocus);
    area->setFrameShape(QFrame::Box);
    area->setAttribute(Qt::WA_MacShowFocusRect, false);
    return area;
}

}  // namespace dialogs
