#include "platform/InputHold.h"

#include "platform/WindowSystemEntries.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QShortcutEvent>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

namespace {

std::function<void()> g_notice;
std::function<void()> g_keyDropNotice;
QList<QPointer<QAction>> g_passing;

// How long held keys wait before looking again when a menu or dialog the user
// opened meanwhile stands in their way.
constexpr int kRetryMs = 50;

enum class Kind {
    None,
    Key,           // KeyPress, KeyRelease
    Shortcut,      // a key the shortcut map took
    Composed,      // an input method's text: kept as it came
    PointerStart,  // a press, double click, wheel turn, touch or gesture
    PointerMove,
    PointerEnd,
};

Kind kindOf(const QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return Kind::Key;
    case QEvent::Shortcut:
        return Kind::Shortcut;
    case QEvent::InputMethod:
        return Kind::Composed;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    case QEvent::NativeGesture:
        return Kind::PointerStart;
    case QEvent::ContextMenu:
        // One from the keyboard follows a key that was already let through.
        return static_cast<const QContextMenuEvent*>(e)->reason() == QContextMenuEvent::Mouse ? Kind::PointerStart
                                                                                              : Kind::None;
    case QEvent::MouseMove:
    case QEvent::TouchUpdate:
    case QEvent::TabletMove:
        return Kind::PointerMove;
    case QEvent::MouseButtonRelease:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletRelease:
        return Kind::PointerEnd;
    default:
        // ShortcutOverride only asks a widget whether it wants a key before
        // the shortcuts see it; the key or the shortcut that follows is held.
        return Kind::None;
    }
}

bool isTouch(const QEvent* e)
{
    return e->type() == QEvent::TouchBegin || e->type() == QEvent::TouchUpdate || e->type() == QEvent::TouchEnd ||
           e->type() == QEvent::TouchCancel;
}

// The button a press or release is about, the buttons a move carries.
Qt::MouseButtons buttonsOf(const QEvent* e, Kind kind)
{
    const auto* p = dynamic_cast<const QSinglePointEvent*>(e);
    if (!p)
        return Qt::NoButton;
    return kind == Kind::PointerMove ? p->buttons() : Qt::MouseButtons(p->button());
}

QWidget* widgetOf(const QWindow* window)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window)
            return w;
    return nullptr;
}

QWindow* windowOf(QObject* receiver)
{
    if (auto* window = qobject_cast<QWindow*>(receiver))
        return window;
    if (auto* widget = qobject_cast<QWidget*>(receiver))
        return widget->window()->windowHandle();
    return QGuiApplication::focusWindow();
}

// Pointer input for a menu: an open menu (it has all pointer input), the menu
// bar, or a menu's own window.
bool aimsAtMenu(QObject* receiver, const QEvent* e)
{
    if (QApplication::activePopupWidget())
        return true;
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (auto* window = qobject_cast<QWindow*>(receiver)) {
        widget = widgetOf(window);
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

// Whether a modal window keeps input from window (Qt drops keys sent there).
bool blockedByModal(const QWindow* window)
{
    const QWindow* modal = QGuiApplication::modalWindow();
    if (!modal || !window)
        return false;
    for (const QWindow* w = window; w; w = w->transientParent() ? w->transientParent() : w->parent())
        if (w == modal)
            return false;
    return true;
}

int loopLevel() { return QThread::currentThread()->loopLevel(); }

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

    static KeyData of(const QKeyEvent& k, QEvent::Type type)
    {
        // QKeyEvent::modifiers() turns a modifier key's own flag over (an Alt
        // press reads as held with Alt); the key goes back in as it came.
        KeyData d;
        d.type = type;
        d.key = k.key();
        d.modifiers = static_cast<const QInputEvent&>(k).modifiers();
        d.scanCode = k.nativeScanCode();
        d.virtualKey = k.nativeVirtualKey();
        d.nativeModifiers = k.nativeModifiers();
        d.text = k.text();
        d.autoRepeat = k.isAutoRepeat();
        d.count = ushort(k.count());
        d.timestamp = k.timestamp();
        return d;
    }

    std::unique_ptr<QKeyEvent> event() const
    {
        auto e = std::make_unique<QKeyEvent>(type, key, modifiers, scanCode, virtualKey, nativeModifiers, text,
                                             autoRepeat, count);
        e->setTimestamp(timestamp);
        return e;
    }
};

// A window a key may open that takes the keyboard when it shows, as a window
// manager gives new windows the focus: no menu, tooltip or splash screen, and
// none that asks not to be focused.
bool takesKeysWhenShown(const QWindow* window)
{
    if (!window || !window->isVisible() || window->parent() || (window->flags() & Qt::WindowDoesNotAcceptFocus))
        return false;
    switch (window->type()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
        break;
    default:
        return false;
    }
    const QWidget* widget = widgetOf(window);
    return !widget || !widget->testAttribute(Qt::WA_ShowWithoutActivating);
}

QList<QWindow*> windowsTakingKeys()
{
    QList<QWindow*> windows;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (takesKeysWhenShown(w))
            windows.append(w);
    return windows;
}

class Holder : public QObject {
public:
    Holder() : m_systemActive(QGuiApplication::focusWindow())
    {
        m_release.setSingleShot(true);
        connect(&m_release, &QTimer::timeout, this, [this] { release(); });
        // Every change of the active window that is not a lending is the
        // window system's (or a test's in its place). A menu takes the keys
        // without the window system's focus, whatever a platform reports.
        if (qGuiApp)
            connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
                if (!m_activating && !(window && window->type() == Qt::Popup))
                    m_systemActive = window;
            });
    }

    // The deepest event loop level each hold in force covers.
    std::vector<int> levels;

    bool holding() const { return !levels.empty() && loopLevel() <= levels.back(); }

    // The event loop level of each JobWait: held keys run once none exists.
    std::vector<int> jobLevels;

    void holdEnded()
    {
        // Keys held in a job's waits run once the job returned to a loop that
        // allows it; the next hold in the same job stops them from running
        // there (release() looks again).
        if (!m_held.empty())
            m_release.start(0);
    }

    void release()
    {
        if (holding() || m_releasing || !jobLevels.empty())
            return;
        m_releasing = true;
        m_releaseLevel = loopLevel();
        // One key at a time: a handler it runs may start a wait that holds
        // new input, which queues behind what is still held.
        while (!holding() && !m_held.empty() && mayRunHead()) {
            Held h = std::move(m_held.front());
            m_held.pop_front();
            const QList<QWindow*> before = windowsTakingKeys();
            m_raised.clear();
            m_watchingRaises = true;
            QWindow* ranIn = replay(h);
            m_watchingRaises = false;
            // A menu this key opened takes the keys after it, and so does a
            // window it opened or brought forward: the keys typed after it
            // would have gone there had it run at once.
            m_replayPopup = QApplication::activePopupWidget();
            if (ranIn)
                for (QWindow* w : activatedBy(before))
                    if (w != ranIn)
                        follow(ranIn, w);
        }
        giveBackActivation();
        m_releasing = false;
        if (m_held.empty()) {
            m_replayPopup = nullptr;
            m_opened.clear();
            m_dropNoted = false;
        } else if (!holding())
            m_release.start(kRetryMs);
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        const Kind kind = kindOf(event);
        // A window the user raises in a dialog's loop that a replayed key
        // opened is the user's doing, not the key's.
        if (event->type() == QEvent::ZOrderChange && m_watchingRaises && loopLevel() == m_releaseLevel)
            noteRaise(receiver);
        if (m_synchronousBefore && isInjected(event))
            // The replayed key has reached the program: what its handlers
            // make the platform report (a window shown, activated) comes after
            // it, as for a key just typed.
            windowsystem::setSynchronous(*std::exchange(m_synchronousBefore, {}));
        if (event->type() == QEvent::ShortcutOverride)
            noteOverride(receiver, static_cast<const QKeyEvent*>(event));
        else if (kind == Kind::Key && !isInjected(event))
            // The press the override was asked about goes on as a key: no
            // shortcut took it.
            m_override.reset();
        if (kind == Kind::None || isInjected(event))
            return false;
        // Events a program sends itself run as they always did. A shortcut is
        // never spontaneous, but it comes from a key the user pressed; nor is
        // an input method's text, which the input context sends from keys the
        // window system gave it (a dead key and a letter composed): the
        // program sends none itself.
        if (!event->spontaneous() && kind != Kind::Shortcut && kind != Kind::Composed)
            return false;
        if (auto* action = qobject_cast<QAction*>(receiver); action && g_passing.contains(action))
            return false;
        if (kind == Kind::PointerStart || kind == Kind::PointerMove || kind == Kind::PointerEnd)
            return pointer(receiver, event, kind);
        return key(receiver, event, kind);
    }

private:
    struct Held {
        bool viaWindow = false;         // a key from the window system goes back in...
        QPointer<QWindow> window;       // ...there, unless the window is gone
        QPointer<QObject> receiver;     // a key sent straight to a widget goes back there
        std::unique_ptr<QEvent> event;  // an input method's text, for the focus of window
        KeyData key;
        // The keys of the shortcut a press matched when typed: what the press
        // meant under the keyboard layout of that moment.
        std::optional<QKeyCombination> shortcut;
    };

    // The key press the shortcut map is about to be asked about.
    struct Override {
        QPointer<QWindow> window;
        KeyData key;
    };

    // A window that a held key typed in another (or in one it opened) opened.
    struct Opened {
        QPointer<QWindow> from;
        QPointer<QWindow> window;
    };

    // Where a held key runs: the window it was typed in, or the window a held
    // key before it opened or brought forward from there while that is still
    // open.
    QWindow* targetOf(const Held& h) const
    {
        QWindow* target = h.window;
        // follow() keeps the chain from running in a circle; the bound only
        // makes sure of it.
        for (std::size_t steps = 0; target && steps <= m_opened.size(); ++steps) {
            const auto next = std::find_if(m_opened.rbegin(), m_opened.rend(), [target](const Opened& o) {
                return o.from == target && o.window && o.window->isVisible();
            });
            if (next == m_opened.rend())
                break;
            target = next->window;
        }
        return target;
    }

    // The keys typed after a key that ran in from go to window while it is
    // open. A window brought forward again is the newest once more, and where
    // it sent its keys before is over: they now stay in it.
    void follow(QWindow* from, QWindow* window)
    {
        std::erase_if(m_opened, [window](const Opened& o) { return !o.from || !o.window || o.from == window; });
        m_opened.push_back({from, window});
    }

    // The windows a replayed key activated, the last one activated last: those
    // it showed, and those it brought forward (raised; the program raises a
    // window only to activate it) that take the keyboard.
    QList<QWindow*> activatedBy(const QList<QWindow*>& before)
    {
        QList<QWindow*> activated;
        for (QWindow* w : windowsTakingKeys())
            if (!before.contains(w))
                activated.append(w);
        for (const QPointer<QWindow>& w : std::exchange(m_raised, {}))
            if (w && takesKeysWhenShown(w)) {
                activated.removeAll(w.data());
                activated.append(w.data());
            }
        return activated;
    }

    void noteRaise(QObject* receiver)
    {
        auto* widget = qobject_cast<QWidget*>(receiver);
        if (widget && widget->isWindow() && widget->windowHandle())
            m_raised.append(widget->windowHandle());
    }

    bool mayRunHead() const
    {
        // A menu the user opened meanwhile, or a dialog keeping the key's
        // window from input, is answered first; the key runs after it.
        if (QWidget* popup = QApplication::activePopupWidget(); popup && popup != m_replayPopup)
            return false;
        const Held& head = m_held.front();
        return !head.window || !blockedByModal(targetOf(head));
    }

    bool key(QObject* receiver, QEvent* event, Kind kind)
    {
        if (QWidget* popup = QApplication::activePopupWidget(); popup && (popup != m_replayPopup || m_held.empty()))
            return false;
        const bool hold = holding();
        if (!hold && mayGoNow(receiver))
            return false;
        keep(receiver, event, kind);
        event->accept();
        if (!hold && !m_releasing)
            m_release.start(0);
        return true;
    }

    // Outside a hold: whether new input may run now. Held keys run first
    // where they can, so nothing overtakes them; a dialog or menu that keeps
    // them waiting (one a replayed key opened, too) takes its input at once.
    bool mayGoNow(QObject* receiver)
    {
        if (!m_held.empty() && !m_releasing)
            release();
        if (m_held.empty())
            return true;
        if (m_releasing && loopLevel() > m_releaseLevel)
            return true;
        return blockedByModal(targetOf(m_held.front())) && !blockedByModal(windowOf(receiver));
    }

    void keep(QObject* receiver, QEvent* event, Kind kind)
    {
        Held h;
        h.receiver = receiver;
        if (kind == Kind::Composed) {
            // It goes where the keys held before it leave the focus in the
            // window it was typed in.
            h.event.reset(event->clone());
            h.window = windowOf(receiver);
        } else if (kind == Kind::Shortcut) {
            // The key press the shortcut map took: as the focus widget was
            // asked about it just before, else as the shortcut names it.
            h.viaWindow = true;
            if (const QKeySequence& keys = static_cast<QShortcutEvent*>(event)->key(); keys.count() == 1)
                h.shortcut = keys[0];
            if (m_override) {
                h.window = m_override->window;
                h.key = m_override->key;
            } else {
                const QKeyCombination combo = static_cast<QShortcutEvent*>(event)->key()[0];
                h.window = QGuiApplication::focusWindow();
                h.key.type = QEvent::KeyPress;
                h.key.key = int(combo.key());
                h.key.modifiers = combo.keyboardModifiers();
            }
        } else {
            const auto* k = static_cast<const QKeyEvent*>(event);
            if (auto* window = qobject_cast<QWindow*>(receiver)) {
                h.viaWindow = true;
                h.window = window;
            }
            h.key = KeyData::of(*k, k->type());
        }
        m_override.reset();
        m_held.push_back(std::move(h));
    }

    // Returns the window a key from the window system ran in.
    QWindow* replay(Held& h)
    {
        if (h.event) {
            QWindow* target = targetOf(h);
            if (!target || !target->isVisible()) {
                dropped(h);
                return nullptr;
            }
            lendActivation(target);
            // As the input context gives it: to the focus of that moment.
            QObject* focus = target->focusObject();
            const QEvent* injected = std::exchange(m_injectedText, h.event.get());
            QCoreApplication::sendEvent(focus ? focus : target, h.event.get());
            m_injectedText = injected;
            return target;
        }
        if (h.viaWindow) {
            // A key is never given to another window than its own, or one
            // that a key before it opened from there.
            QWindow* target = targetOf(h);
            if (!target || !target->isVisible()) {
                dropped(h);
                return nullptr;
            }
            lendActivation(target);
            const KeyData k = meaningOf(h);
            const auto injecting = std::exchange(m_injecting, Injection{k.key, loopLevel()});
            // The entry delivers the key at once only while the window
            // system's events are delivered at once, which lasts until the
            // key reaches the program (see eventFilter).
            m_synchronousBefore = windowsystem::synchronous();
            windowsystem::setSynchronous(true);
            windowsystem::key(target, ulong(k.timestamp), k.type, k.key, k.modifiers, k.scanCode, k.virtualKey,
                              k.nativeModifiers, k.text, k.autoRepeat, k.count);
            if (m_synchronousBefore)
                windowsystem::setSynchronous(*std::exchange(m_synchronousBefore, {}));
            m_injecting = injecting;
            return target;
        }
        // Sent straight to a widget (not through a window): back there.
        if (h.receiver)
            QCoreApplication::sendEvent(h.receiver, h.key.event().get());
        else
            dropped(h);
        return nullptr;
    }

    // A key goes back in as it came, but a press a shortcut took goes back as
    // that shortcut's keys and without its native scan code: from the scan
    // code the platform's key map reads the key again under the layout in
    // force now, so a layout switched meanwhile would make Ctrl+Shift+/ on a
    // US keyboard Ctrl+_ on a German one; without it Qt's key map takes the
    // keys as given. So it still takes the shortcut it took when typed, in
    // the window where it runs now.
    static KeyData meaningOf(const Held& h)
    {
        KeyData k = h.key;
        if (h.shortcut) {
            k.key = int(h.shortcut->key());
            k.modifiers = h.shortcut->keyboardModifiers();
            k.scanCode = 0;
        }
        return k;
    }

    // Qt matches a window's shortcuts (its own, its menu bar's mnemonics)
    // only while that window is the active one. A held key runs as it would
    // have when typed: its window is made active for it, and once the held
    // keys have run, the window the window system has focused is the active
    // one again (a box the job showed, one the user clicked meanwhile).
    void lendActivation(QWindow* target)
    {
        // An open menu takes the keys whichever window is active.
        if (!target || target == QGuiApplication::focusWindow() || QApplication::activePopupWidget())
            return;
        m_lending = true;
        activate(target);
    }

    void giveBackActivation()
    {
        if (!std::exchange(m_lending, false))
            return;
        // The window system never heard of the lending, so it makes no new
        // choice when the window lent to closes: its own choice is put back
        // whatever the keys did. A window a key opened reports its activation
        // after this, as it would have; one that a key closed is no choice.
        QWindow* chosen = m_systemActive && m_systemActive->isVisible() ? m_systemActive.data() : nullptr;
        if (QGuiApplication::focusWindow() != chosen)
            activate(chosen);
    }

    // As the window system reports an activation, at once: Qt's idea of the
    // active window changes, and nothing asks the window system to move its
    // focus (QApplication::setActiveWindow would, through the focus widget).
    void activate(QWindow* window)
    {
        const bool activating = std::exchange(m_activating, true);
        windowsystem::activate(window, Qt::ActiveWindowFocusReason);
        m_activating = activating;
    }

    void dropped(const Held& h)
    {
        // A release loses nothing the user typed: its press ran (and may have
        // closed the window), or a box that took it has closed since.
        if (h.key.type == QEvent::KeyRelease)
            return;
        if (std::exchange(m_dropNoted, true) || !g_keyDropNotice)
            return;
        QMetaObject::invokeMethod(
            this,
            [] {
                if (g_keyDropNotice)
                    g_keyDropNotice();
            },
            Qt::QueuedConnection);
    }

    bool isInjected(const QEvent* e) const
    {
        if (e == m_injectedText)
            return true;
        if (!m_injecting || m_injecting->level != loopLevel())
            return false;
        switch (e->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return static_cast<const QKeyEvent*>(e)->key() == m_injecting->key;
        case QEvent::Shortcut:
            return true;
        default:
            return false;
        }
    }

    void noteOverride(QObject* receiver, const QKeyEvent* k)
    {
        if (isInjected(k))
            return;
        m_override = Override{windowOf(receiver), KeyData::of(*k, QEvent::KeyPress)};
    }

    bool pointer(QObject* receiver, QEvent* event, Kind kind)
    {
        if (aimsAtMenu(receiver, event))
            return false;
        const Qt::MouseButtons buttons = buttonsOf(event, kind);
        if (kind == Kind::PointerEnd) {
            // The end of a press that was not taken goes with it; the end of
            // one taken before the hold finishes what the user began.
            const bool refused = isTouch(event) ? std::exchange(m_touchRefused, false) : bool(m_refused & buttons);
            m_refused &= ~buttons;
            return refuse(event, refused);
        }
        if (kind == Kind::PointerMove)
            return refuse(event, isTouch(event) ? m_touchRefused : bool(m_refused & buttons));
        if (!holding()) {
            // Keys typed before this click run before it; a click can't wait
            // behind those that still can't run, so it goes as it came,
            // unless they wait for the end of a job that it would run in.
            const bool goes = mayGoNow(receiver);
            if (goes || jobLevels.empty() || loopLevel() > jobLevels.back())
                return false;
        }
        m_refused |= buttons;
        if (isTouch(event))
            m_touchRefused = true;
        if (g_notice)
            QMetaObject::invokeMethod(
                this,
                [] {
                    if (g_notice)
                        g_notice();
                },
                Qt::QueuedConnection);
        return refuse(event, true);
    }

    static bool refuse(QEvent* event, bool refused)
    {
        if (refused)
            event->accept();
        return refused;
    }

    struct Injection {
        int key = 0;
        int level = 0;
    };

    std::deque<Held> m_held;
    QTimer m_release;
    bool m_releasing = false;
    int m_releaseLevel = 0;
    std::optional<Injection> m_injecting;
    std::optional<Override> m_override;
    std::optional<bool> m_synchronousBefore;
    QPointer<QWidget> m_replayPopup;
    std::vector<Opened> m_opened;
    // The windows raised while a held key runs, in order.
    bool m_watchingRaises = false;
    QList<QPointer<QWindow>> m_raised;
    // An input method's text going back in.
    const QEvent* m_injectedText = nullptr;
    bool m_lending = false;
    bool m_activating = false;
    // The window the window system made active last (none: another program's).
    QPointer<QWindow> m_systemActive;
    bool m_dropNoted = false;
    Qt::MouseButtons m_refused;
    bool m_touchRefused = false;
};

Holder* holder()
{
    static QPointer<Holder> h;
    if (!h && QCoreApplication::instance()) {
        h = new Holder();
        h->setParent(QCoreApplication::instance());
    }
    return h;
}

}  // namespace

InputHold::InputHold(int loopsOfItsOwn)
{
    if (Holder* h = holder()) {
        // Installed again, the filter goes first: no other filter (the menu
        // keys' Alt watch) may see input that is held.
        QCoreApplication::instance()->installEventFilter(h);
        h->levels.push_back(QThread::currentThread()->loopLevel() + loopsOfItsOwn);
    }
}

InputHold::~InputHold()
{
    if (Holder* h = holder(); h && !h->levels.empty()) {
        h->levels.pop_back();
        h->holdEnded();
    }
}

JobWait::JobWait()
{
    if (Holder* h = holder())
        h->jobLevels.push_back(QThread::currentThread()->loopLevel());
}

JobWait::~JobWait()
{
    if (Holder* h = holder(); h && !h->jobLevels.empty()) {
        h->jobLevels.pop_back();
        h->holdEnded();
    }
}

bool inputHeld()
{
    Holder* h = holder();
    return h && h->holding();
}

void releaseHeldInput()
{
    if (Holder* h = holder())
        h->release();
}

void passHolds(QAction* action)
{
    g_passing.removeAll(nullptr);
    if (action && !g_passing.contains(action))
        g_passing.append(action);
}

void setClickNotice(std::function<void()> notice) { g_notice = std::move(notice); }

void setKeyDropNotice(std::function<void()> notice) { g_keyDropNotice = std::move(notice); }

}  // namespace platform
