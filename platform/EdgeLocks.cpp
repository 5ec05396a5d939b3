/*
 * Parses edge letters into flags and keeps a child widget placed by them as its parent resizes.
 * lockEdges puts a filter on the parent and applies it once at once, so a parent already off its
 * design size is caught up with. Each pass starts from the geometry saved at locking, so repeated
 * resizes never add up.
 */
#include "platform/EdgeLocks.h"

#include <QEvent>
#include <QRect>
#include <QWidget>

namespace platform {

Locks locksFrom(const char* letters)
{
    Locks l;
    // A null pointer gives no locks, as an empty string does; unknown letters are skipped.
    for (const char* p = letters; p && *p; ++p) {
        switch (*p) {
        case 'L':
            l |= Lock::Left;
            break;
        case 'T':
            l |= Lock::Top;
            break;
        case 'R':
            l |= Lock::Right;
            break;
        case 'B':
            l |= Lock::Bottom;
            break;
        default:
            break;
        }
    }
    return l;
}

namespace {

class EdgeLockFilter : public QObject {
public:
    // Owned by w, so it goes when w does, and Qt then drops it from the parent's filters.
    EdgeLockFilter(QWidget* w, Locks locks, QSize design)
        : QObject(w), m_widget(w), m_locks(locks), m_design(design), m_rect(w->geometry())
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget->parentWidget() && event->type() == QEvent::Resize)
            apply();
        return false;
    }

    void apply()
    {
        const QSize now = m_widget->parentWidget()->size();
        const int dw = now.width() - m_design.width();
        const int dh = now.height() - m_design.height();
        QRect r = m_rect;
        const bool l = m_locks & Lock::Left, rr = m_locks & Lock::Right;
        const bool t = m_locks & Lock::Top, b = m_locks & Lock::Bottom;
        // With design width 400 and the parent now 500, dw is 100: a widget at left 10, width 80
        // becomes 180 wide with both locks, or moves to left 110 with Right alone. Otherwise it
        // stays put.
        if (l && rr)
            r.setWidth(m_rect.width() + dw);
        else if (rr)
            r.moveLeft(m_rect.left() + dw);
        if (t && b)
            r.setHeight(m_rect.height() + dh);
        else if (b)
            r.moveTop(m_rect.top() + dh);
        m_widget->setGeometry(r);
    }

private:
    QWidget* m_widget;
    Locks m_locks;
    QSize m_design;
    QRect m_rect;
};

}  // namespace

void lockEdges(QWidget* w, Locks locks, QSize designSize)
{
    if (!w->parentWidget())
        return;
    auto* f = new EdgeLockFilter(w, locks, designSize);
    w->parentWidget()->installEventFilter(f);
    f->apply();
}

}  // namespace platform
