#pragma once

// The key hold's three parts, behind platform/InputHold.h: the held queue
// (InputHold.cpp: what is held, in order, and its replay), the routing
// (InputHoldRouting.cpp: which window a held item goes to, the activation
// lent for it and given back, the windows a replayed key opened, raised or
// made modal) and the pointer gate (InputHoldPointer.cpp: clicks refused and
// their notice). Only the key hold includes this.

#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace platform::hold {

int loopLevel();

// What an event is to the hold.
enum class Kind {
    None,
    Key,           // KeyPress, KeyRelease
    Shortcut,      // a key the shortcut map took
    Composed,      // an input method's text: kept as it came
    PointerStart,  // a press, double click, wheel turn, touch or gesture
    PointerMove,
    PointerEnd,
};

Kind kindOf(const QEvent* e);

// Everything a key event from the window system carries, so that a held key
// goes back in as it came.
struct KeyData {
    QEvent::Type type = QEvent::None;
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    quint32 scanCode = 0;
    quint32 virtualKey = 0;
    quint32 nativeModifiers = 0;
    QString text;
    bool autoRepeat = false;
    ushort count = 1;
    quint64 timestamp = 0;

    static KeyData of(const QKeyEvent& k, QEvent::Type type);
    std::unique_ptr<QKeyEvent> event() const;
};

QWidget* widgetOf(const QWindow* window);

// The window an event for receiver goes to.
QWindow* windowOf(QObject* receiver);

// Whether a modal window keeps input from window (Qt drops keys sent there).
bool blockedByModal(const QWindow* window);

// Where held items go, and which window is active while they run.
class Routing {
public:
    // Follows the window system's choice of the active window from context.
    explicit Routing(QObject* context);

    // Where a held item typed in window runs: there, or in the window a held
    // key before it opened or brought forward from there while that is open.
    // reachedFrom: the window whose keys go there (none: typedIn itself).
    QWindow* targetOf(QWindow* typedIn, QWindow** reachedFrom = nullptr) const;

    // What one replayed key shows or brings forward, watched while it runs in
    // the loop at level.
    struct Watch {
        QPointer<QWindow> ranIn;
        QPointer<QWindow> reachedFrom;
        int level = 0;
        QList<QPointer<QWindow>> before;  // the windows taking keys before it ran
        QList<QPointer<QWindow>> raised;  // in order
    };
    // The watch of a key typed in typedIn, about to run in the loop at level.
    Watch watch(QWindow* typedIn, int level) const;
    // A window raised (the filter's ZOrderChange for receiver).
    static void noteRaise(Watch& watch, QObject* receiver);
    // The windows the key activated so far take the keys typed after it into
    // the window it ran in; the watch starts again from here.
    void followActivated(Watch& watch);
    // The held keys have all run: no window takes another's keys any more.
    void forgetOpened() { m_opened.clear(); }

    // Activation lent to a held key's window while it runs, and the window
    // system's choice put back once the held keys have run.
    void lendActivation(QWindow* target);
    void giveBackActivation();

    // A window the program showed or raised (receiver of a Show or
    // ZOrderChange) to take the keyboard, which the window system makes
    // active a little later: typed keys that reach another window of the
    // program meanwhile belong to it, as they would had it been made active
    // at once. lagging: that window, for a key that reached typedIn.
    void noteShown(QObject* receiver);
    QWindow* lagging(QWindow* typedIn);

private:
    void follow(QWindow* from, QWindow* window);
    void activate(QWindow* window);

    // A window that a held key typed in another (or in one it opened) opened.
    struct Opened {
        QPointer<QWindow> from;
        QPointer<QWindow> window;
    };
    std::vector<Opened> m_opened;
    bool m_lending = false;
    bool m_activating = false;
    // The window the window system made active last (none: another program's).
    QPointer<QWindow> m_systemActive;
    // A window shown or raised, not made active yet, and since when.
    QPointer<QWindow> m_pending;
    QElapsedTimer m_pendingSince;
};

// Pointer input during a hold: not taken, and the click notice hears of it.
class PointerGate {
public:
    explicit PointerGate(QObject* context) : m_context(context) {}

    // Whether the pointer event is refused. refusesPress says whether a new
    // press (a click, a wheel turn) would be refused now.
    bool filter(QObject* receiver, QEvent* event, Kind kind, const std::function<bool()>& refusesPress);

private:
    QObject* m_context;
    Qt::MouseButtons m_refused;
    bool m_touchRefused = false;
};

}  // namespace platform::hold
