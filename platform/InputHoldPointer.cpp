// The key hold's pointer gate: pointer input is not taken while held (see
// InputHold.h), and each click not taken calls the click notice.

#include "platform/InputHold.h"
#include "platform/InputHoldParts.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPointerEvent>
#include <QWidget>

#include <utility>

namespace platform {

namespace {

std::function<void()> g_clickNotice;

bool isTouch(const QEvent* e)
{
    return e->type() == QEvent::TouchBegin || e->type() == QEvent::TouchUpdate || e->type() == QEvent::TouchEnd ||
           e->type() == QEvent::TouchCancel;
}

// The button a press or release is about, the buttons a move carries.
Qt::MouseButtons buttonsOf(const QEvent* e, hold::Kind kind)
{
    const auto* p = dynamic_cast<const QSinglePointEvent*>(e);
    if (!p)
        return Qt::NoButton;
    return kind == hold::Kind::PointerMove ? p->buttons() : Qt::MouseButtons(p->button());
}

// Pointer input for a menu: an open menu (it has all pointer input), the menu
// bar, or a menu's own window. Menus start no job: they take clicks as usual.
bool aimsAtMenu(QObject* receiver, const QEvent* e)
{
    if (QApplication::activePopupWidget())
        return true;
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (auto* window = qobject_cast<QWindow*>(receiver)) {
        widget = hold::widgetOf(window);
        const auto* p = dynamic_cast<const QPointerEvent*>(e);
        if (widget && p && !p->points().isEmpty())
            if (QWidget* child = widget->childAt(p->points().front().position().toPoint()))
                widget = child;
    }
    for (; widget; widget = widget->parentWidget())
        if (qobject_cast<QMenuBar*>(widget) || qobject_cast<QMenu*>(widget))
            return true;
    return false;
}

bool refuse(QEvent* event, bool refused)
{
    if (refused)
        event->accept();
    return refused;
}

}  // namespace

namespace hold {

bool PointerGate::filter(QObject* receiver, QEvent* event, Kind kind, const std::function<bool()>& refusesPress)
{
    if (aimsAtMenu(receiver, event))
        return false;
    const Qt::MouseButtons buttons = buttonsOf(event, kind);
    if (kind == Kind::PointerEnd) {
        // The end of a press that was not taken goes with it; the end of one
        // taken before the hold finishes what the user began.
        const bool refused = isTouch(event) ? std::exchange(m_touchRefused, false) : bool(m_refused & buttons);
        m_refused &= ~buttons;
        return refuse(event, refused);
    }
    if (kind == Kind::PointerMove)
        return refuse(event, isTouch(event) ? m_touchRefused : bool(m_refused & buttons));
    if (!refusesPress())
        return false;
    m_refused |= buttons;
    if (isTouch(event))
        m_touchRefused = true;
    // The notice writes a status line, which runs events: from the loop, not
    // from inside the delivery.
    if (g_clickNotice)
        QMetaObject::invokeMethod(
            m_context,
            [] {
                if (g_clickNotice)
                    g_clickNotice();
            },
            Qt::QueuedConnection);
    return refuse(event, true);
}

}  // namespace hold

void setClickNotice(std::function<void()> notice) { g_clickNotice = std::move(notice); }

}  // namespace platform
