/*
 * Builds the fixed-size window that shows a load's log and progress bar, and decides when it may
 * close. The window is made on first request and held in g_progressWin until an accepted close
 * releases it. Each change of the log's text runs the textChanged handler, which puts the cursor
 * back at the end. Key presses and right clicks on the log go to TextAreaEditing first. closeEvent
 * weighs whether CloseIt is enabled and whether Close() is running.
 */
#include "device/ProgressWin.h"

#include "platform/TextAreaEditing.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "core/MenuBar1.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLayout>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>

namespace {
platform::SingleInstance<ProgressWin> g_progressWin;
}

ProgressWin& ProgressWin::instance()
{
    return g_progressWin.get([] {
        auto* w = new ProgressWin();
        w->Event_Open();
        w->show();
        return w;
    });
}

ProgressWin* ProgressWin::existing() { return g_progressWin.existing(); }

ProgressWin::ProgressWin()
{
    setObjectName("ProgressWin");
    setWindowTitle("Loading QM27DT Firmware");
    // Title only: no close, minimize or maximize box.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setMenuBar(MenuBar1::build(this));
    menuBar()->setVisible(false);

    auto* content = new QWidget(this);
    content->setFixedSize(500, 317);
    setCentralWidget(content);
    // The window keeps to its layout's size hint, so the user can't resize it away from the fixed
    // content.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // The group box frames the log, so it goes first and stays below it.
    GroupBox1 = new QGroupBox(content);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(12, 19, 476, 242);

    ActivityLog = new QTextEdit(content);
    ActivityLog->setObjectName("ActivityLog");
    ActivityLog->setGeometry(20, 28, 460, 225);
    ActivityLog->setAcceptRichText(false);
    ActivityLog->setTabChangesFocus(false);
    ActivityLog->setLineWrapMode(QTextEdit::NoWrap);
    ActivityLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ActivityLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette pal = ActivityLog->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    ActivityLog->setPalette(pal);

    ProgressBar1 = new QProgressBar(content);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(12, 280, 360, 20);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    CloseIt = new QPushButton("Close", content);
    CloseIt->setObjectName("CloseIt");
    CloseIt->setGeometry(408, 277, 80, 20);
    // Disabled from the start, so closeEvent refuses the user's attempts until other code enables
    // the button.
    CloseIt->setEnabled(false);
    CloseIt->setAutoDefault(false);
    connect(CloseIt, &QPushButton::clicked, this, [this] { CloseIt_Action(); });

    QWidget::setTabOrder(ActivityLog, CloseIt);

    // The log offers the same copy and delete commands as the main window's logs.
    ActivityLog->setContextMenuPolicy(Qt::NoContextMenu);
    // Both objects need the filter: key presses arrive at the text edit, mouse presses at its
    // viewport.
    ActivityLog->installEventFilter(this);
    ActivityLog->viewport()->installEventFilter(this);
    connect(ActivityLog, &QTextEdit::textChanged, this, [this] { ActivityLog_TextChange(); });
}

void ProgressWin::ActivityLog_TextChange()
{
    // textCursor() returns a copy, so the move takes effect only through setTextCursor(). That
    // changes no text and so doesn't set off textChanged again.
    QTextCursor end = ActivityLog->textCursor();
    end.movePosition(QTextCursor::End);
    ActivityLog->setTextCursor(end);
}

bool ProgressWin::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ActivityLog || watched == ActivityLog->viewport()) {
        // The result decides what becomes of the key: true ends it here, false lets the text edit
        // handle it.
        if (event->type() == QEvent::KeyPress)
            return TextAreaEditing::commandKey(ActivityLog, static_cast<QKeyEvent*>(event),
                                               TextAreaEditing::progressLog());
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton)
                return TextAreaEditing::contextClick(ActivityLog, mouse->globalPosition().toPoint(),
                                                     TextAreaEditing::progressLog());
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void ProgressWin::SetActivityLog(const QString& text)
{
    // insertPlainText() writes at the cursor and replaces a selection, so without this move new
    // text could overwrite what the user had selected.
    ActivityLog->moveCursor(QTextCursor::End);
    ActivityLog->insertPlainText(text);
    ActivityLog->moveCursor(QTextCursor::End);
    ActivityLog->ensureCursorVisible();
    ActivityLog->verticalScrollBar()->setValue(ActivityLog->verticalScrollBar()->maximum());
    ActivityLog->viewport()->repaint();
}

void ProgressWin::Close()
{
    // close() delivers closeEvent before it returns, so the flag covers just this one close.
    m_programClose = true;
    close();
    m_programClose = false;
}

void ProgressWin::CloseIt_Action() { Close(); }

void ProgressWin::setMenuBarVisible(bool visible) { menuBar()->setVisible(visible); }

// Also false while the window itself is hidden, since isVisible() takes the parents into account.
bool ProgressWin::MenuBarVisible() const { return menuBar()->isVisible(); }

void ProgressWin::Refresh() { repaint(); }

void ProgressWin::closeEvent(QCloseEvent* event)
{
    // A load is running while Close is disabled; Alt+F4, the task bar or a
    // close-all must not take its window away. The program's own close goes through.
    if (!CloseIt->isEnabled() && !m_programClose) {
        event->ignore();
        return;
    }
    // A refused close has returned above, so the holder gives up the window only when it really
    // closes.
    g_progressWin.release();
    QMainWindow::closeEvent(event);
}
