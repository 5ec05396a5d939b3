#include "platform/InputHold.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

namespace {

std::function<bool(QObject*, QEvent*)> g_passage;

bool isUserInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TabletEnterProximity:
    case QEvent::TabletLeaveProximity:
    case QEvent::NativeGesture:
        return true;
    default:
        // ShortcutOverride only asks a widget whether it wants a key before
        // the shortcuts see it; the key or the shortcut that follows is held.
        return false;
    }
}

class Holder : public QObject {
public:
    Holder()
    {
        m_release.setSingleShot(true);
        m_release.setInterval(0);
        connect(&m_release, &QTimer::timeout, this, [this] { release(); });
    }

    // The deepest event loop level each hold in force covers; a loop started
    // deeper than that (a modal dialog opened by a timer's handler) runs
    // input as every loop does.
    std::vector<int> levels;

    bool holding() const { return !levels.empty() && QThread::currentThread()->loopLevel() <= levels.back(); }

    void holdEnded()
    {
        // Input held in a job's waits runs once the job returned to a loop
        // that allows it; the next hold in the same job stops it from running
        // there (release() looks again).
        if (!m_held.empty())
            m_release.start();
    }

    void release()
    {
        if (holding() || m_releasing)
            return;
        m_releasing = true;
        // One event at a time: a handler it runs may hold new input, which
        // queues behind what is still held.
        while (!holding() && !m_held.empty()) {
            Held h = std::move(m_held.front());
            m_held.pop_front();
            if (h.receiver)
                QCoreApplication::sendEvent(h.receiver, h.event.get());
        }
        m_releasing = false;
        holdEnded();
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (!isUserInput(event->type()))
            return false;
        const bool hold = holding();
        if (!hold && m_held.empty())
            return false;
        // Events a program sends itself run as they always did. A shortcut is
        // never spontaneous, but it comes from a key the user pressed.
        if (!event->spontaneous() && event->type() != QEvent::Shortcut)
            return false;
        if (g_passage && g_passage(receiver, event))
            return false;
        m_held.push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
        event->accept();
        if (!hold)
            m_release.start();
        return true;
    }

private:
    struct Held {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };
    std::deque<Held> m_held;
    QTimer m_release;
    bool m_releasing = false;
};

Holder* holder()
{
    static QPointer<Holder> h;
    if (!h && QCoreApplication::instance()) {
        h = new Holder();
        h->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(h);
    }
    return h;
}

}  // namespace

InputHold::InputHold(int loopsOfItsOwn)
{
    if (Holder* h = holder())
        h->levels.push_back(QThread::currentThread()->loopLevel() + loopsOfItsOwn);
}

InputHold::~InputHold()
{
    if (Holder* h = holder(); h && !h->levels.empty()) {
        h->levels.pop_back();
        h->holdEnded();
    }
}

void releaseHeldInput()
{
    if (Holder* h = holder())
        h->release();
}

void setHoldPassage(std::function<bool(QObject*, QEvent*)> passes) { g_passage = std::move(passes); }

}  // namespace platform
