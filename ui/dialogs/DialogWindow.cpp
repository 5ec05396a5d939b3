/*
 * Builds, shows and closes the secondary windows and draws the busy wheel. A subclass supplies
 * props() and CreateControls(); build() uses both, shows the window and then calls Event_Open(),
 * so an Open handler works on a visible window with its controls in place. Close() and the
 * system's close box both end in closeEvent(), which marks the window closed, frees its instance
 * slot through m_release and then emits closed(). That signal ends the loop in which ShowModal()
 * waits.
 */
#include "ui/dialogs/DialogWindow.h"

#include "core/MenuBar1.h"
#include "platform/Quit.h"
#include "platform/Screens.h"
#include "ui/dialogs/MainWindowHooks.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace dialogs {

QFont pixelFont(int pixels, bool bold)
{
    QFont f = QApplication::font();
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QFont systemFont(bool bold)
{
    QFont f = QApplication::font();
    f.setBold(bold);
    return f;
}

DialogWindow::~DialogWindow()
{
    // A window deleted without closing (program end) must not stay registered.
    if (!m_closed && m_release)
        m_release();
}

void DialogWindow::build()
{
    Layout();
    CreateControls();
    controlsOpen();
    // Centred before show(), so the window does not jump after appearing. An empty frame means
    // there is no main window on screen, and the position is left as it was.
    if (m_props.overParent) {
        const QRect main = mainShownFrame();
        if (!main.isEmpty()) {
            QRect g = geometry();
            g.moveCenter(main.center());
            setGeometry(platform::keepOnScreen(g));
        }
    }
    show();
    Event_Open();
}

// Keeps the result of props() in m_props, which place() and userMayClose() read later, and creates
// m_content, the parent of the controls. Both must exist before CreateControls() runs.
void DialogWindow::Layout()
{
    m_props = props();
    setObjectName(metaObject()->className());
    // CustomizeWindowHint turns off the default title bar buttons, so only those asked for below
    // are added.
    Qt::WindowFlags flags =
        (m_props.frame == Frame::Document ? Qt::Window : Qt::Dialog) | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (m_props.closeBox)
        flags |= Qt::WindowCloseButtonHint;
    if (m_props.minimiseBox)
        flags |= Qt::WindowMinimizeButtonHint;
    if (m_props.zoomBox)
        flags |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(flags);
    setWindowTitle(m_props.title);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    if (m_props.menuBar) {
        m_menuBar = MenuBar1::build(this);
        m_layout->setMenuBar(m_menuBar);
    }
    m_content = new QWidget(this);
    m_content->setObjectName("content");
    m_content->setMinimumSize(64, 64);
    m_content->resize(m_props.size);
    m_layout->addWidget(m_content);

    // The menu bar's height comes on top of the content size: content of 765 by 503 under a bar 22
    // high needs a window of 765 by 525.
    const int barHeight = m_menuBar ? m_menuBar->sizeHint().height() : 0;
    const QSize whole(m_props.size.width(), m_props.size.height() + barHeight);
    if (m_props.resizable) {
        setMinimumSize(64, 64 + barHeight);
        resize(whole);
    } else {
        setFixedSize(whole);
    }
}

void DialogWindow::place(QWidget* w, const char* name, int x, int y, int width, int height, const char* locks)
{
    w->setObjectName(name);
    w->setGeometry(x, y, width, height);
    // The coordinates are measured at the design size, so that size, not the window's current one,
    // goes to lockEdges().
    const platform::Locks l = platform::locksFrom(locks);
    // Locked left and top only is where the control stands anyway.
    if (l != platform::Locks() && l != (platform::Lock::Left | platform::Lock::Top))
        platform::lockEdges(w, l, m_props.size);
}

QLabel* DialogWindow::makeLabel(const char* name, int x, int y, int w, int h, const QString& text, const char* locks)
{
    auto* l = new QLabel(text, m_content);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    // Otherwise QLabel guesses the format and would render text that looks like HTML as markup.
    l->setTextFormat(Qt::PlainText);
    place(l, name, x, y, w, h, locks);
    return l;
}

QPushButton* DialogWindow::makeButton(const char* name, int x, int y, int w, int h, const QString& text,
                                      const char* locks)
{
    auto* b = new QPushButton(text, m_content);
    // Only the window's default button answers Return, and only by the window's own key handling.
    b->setAutoDefault(false);
    b->setDefault(false);
    place(b, name, x, y, w, h, locks);
    return b;
}

QLabel* DialogWindow::makeCanvas(const char* name, int x, int y, int w, int h, const char* locks)
{
    auto* c = new QLabel(m_content);
    c->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    c->setFocusPolicy(Qt::NoFocus);
    place(c, name, x, y, w, h, locks);
    return c;
}

void DialogWindow::Show()
{
    // A closed window has given up its slot and would not emit closed() again, so it is not
    // brought back.
    if (m_closed)
        return;
    show();
    raise();
    activateWindow();
}

void DialogWindow::ShowModal()
{
    if (m_closed || platform::quitRequested())
        return;
    if (windowModality() != Qt::ApplicationModal) {
        // Modality takes effect only when the window is shown anew.
        if (isVisible())
            hide();
        setWindowModality(Qt::ApplicationModal);
    }
    QEventLoop loop;
    connect(this, &DialogWindow::closed, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    Show();
    // A quit() sent before exec() is lost, so a window closed while being shown must not enter the
    // loop: nothing would end it. No member is touched after exec(), because the window may have
    // been destroyed by then.
    if (!m_closed)
        loop.exec(QEventLoop::DialogExec);
}

void DialogWindow::Close()
{
    if (m_closed)
        return;
    // Lets closeEvent() skip userMayClose(), so a window without a close box can still be closed
    // by its buttons. The window must outlive close(), as the flag is reset afterwards.
    m_programClose = true;
    close();
    m_programClose = false;
}

int DialogWindow::Left() const { return geometry().left(); }

void DialogWindow::setLeft(int left)
{
    QRect g = geometry();
    g.moveLeft(left);
    setGeometry(platform::keepOnScreen(g));
}

void DialogWindow::keyPressEvent(QKeyEvent* event)
{
    QPushButton* target = nullptr;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        target = m_defaultButton;
    else if (event->key() == Qt::Key_Escape)
        target = m_cancelButton;
    // A hidden, disabled or deleted button does not answer; the QPointer reads null after
    // deletion. Shift is not excluded, so Shift+Return still clicks the default button.
    if (target && target->isVisible() && target->isEnabled() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        event->accept();
        target->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DialogWindow::closeEvent(QCloseEvent* event)
{
    if (m_closed) {
        event->accept();
        return;
    }
    if (!m_programClose && !userMayClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // Set before m_release() and closed(), so a further close started by either returns early and
    // the slot is released once. The slot is freed before the signal, so a handler that asks for
    // the instance gets a new window.
    m_closed = true;
    if (m_release)
        m_release();
    emit closed();
}

ProgressWheel::ProgressWheel(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

// Spoke k points k * 30 degrees clockwise from the top and fades with its age, the number of steps
// since it led. At m_step 2, spoke 2 is opaque, spoke 1 has alpha 11/12 and spoke 3, with age 11,
// has 1/12. Adding kSpokes keeps the remainder from going negative.
void ProgressWheel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(width() / 2.0, height() / 2.0);
    const double r = std::min(width(), height()) / 2.0;
    constexpr int kSpokes = 12;
    for (int k = 0; k < kSpokes; ++k) {
        const double a = (k * 360.0 / kSpokes) * std::numbers::pi / 180.0;
        const int age = (m_step - k + kSpokes) % kSpokes;
        QColor col(60, 60, 60);
        col.setAlphaF(1.0 - age / double(kSpokes));
        p.setPen(QPen(col, std::max(2.0, r / 6.0), Qt::SolidLine, Qt::RoundCap));
        const QPointF dir(std::sin(a), -std::cos(a));
        p.drawLine(c + dir * (r * 0.45), c + dir * (r * 0.9));
    }
}

void ProgressWheel::timerEvent(QTimerEvent*)
{
    // The 12 must match kSpokes in paintEvent(). At 80 ms a step, one turn takes 960 ms.
    m_step = (m_step + 1) % 12;
    update();
}

void ProgressWheel::showEvent(QShowEvent*)
{
    // Zero stands for no timer, so a repeated show does not start a second one. hideEvent()
    // restores the zero, and a hidden wheel costs no repaints.
    if (!m_timer)
        m_timer = startTimer(80);
}

void ProgressWheel::hideEvent(QHideEvent*)
{
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
}

}  // namespace dialogs
