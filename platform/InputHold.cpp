// The key hold's held queue: the input held, each item one of its kinds, in
// the order given, and its replay; the phase of the hold. Where an item goes
// is the routing's (InputHoldRouting.cpp), pointer input the gate's
// (InputHoldPointer.cpp).

#include "platform/InputHold.h"

#include "platform/InputHoldParts.h"
#include "platform/WindowSystemEntries.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>
#include <QShortcutEvent>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

namespace hold {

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

KeyData KeyData::of(const QKeyEvent& k, QEvent::Type type)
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

std::unique_ptr<QKeyEvent> KeyData::event() const
{
    auto e = std::make_unique<QKeyEvent>(type, key, modifiers, scanCode, virtualKey, nativeModifiers, text, autoRepeat,
                                         count);
    e->setTimestamp(timestamp);
    return e;
}

}  // namespace hold

namespace {

using namespace hold;

Q_LOGGING_CATEGORY(lcHold, "qm27dt.input.hold", QtWarningMsg)

std::function<void()> g_keyDropNotice;
QList<QPointer<QAction>> g_passing;

// How long held keys wait before looking again when a menu or dialog the user
// opened meanwhile stands in their way.
constexpr int kRetryMs = 50;

// What the hold is doing with the input it holds.
enum class Phase {
    Idle,           // nothing held
    Holding,        // a hold is in force: input is kept
    Releasing,      // held keys run, or wait for their turn to
    WaitingForJob,  // held keys wait for the end of the job
};
constexpr std::array kPhaseNames{"idle", "holding", "releasing", "waiting for the job"};
static_assert(kPhaseNames.size() == std::size_t(Phase::WaitingForJob) + 1, "a name for every phase");

// An input method's text (a dead key and a letter composed): it goes to the
// focus that the keys held before it leave in its window.
struct ComposedText {
    std::unique_ptr<QEvent> event;
};

// A key from the window system. A press keeps what it meant when typed: the
// key combinations the shortcuts tried for it under the keyboard layout of
// that moment (the shortcut it took, if one did).
struct WindowKey {
    KeyData key;
    QList<QKeyCombination> meanings;
};

// A key sent straight to a widget, not through a window: back there.
struct WidgetKey {
    QPointer<QObject> receiver;
    KeyData key;
};

struct Held {
    QPointer<QWindow> window;  // typed in; none for a key sent to a widget
    std::variant<ComposedText, WindowKey, WidgetKey> item;
};

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

class Holder : public QObject {
public:
    Holder() : m_routing(this), m_pointers(this)
    {
        m_release.setSingleShot(true);
        connect(&m_release, &QTimer::timeout, this, [this] { release(); });
    }

    void holdStarted(int level)
    {
        m_holdLevels.push_back(level);
        settle();
    }

    void holdEnded() { ended(m_holdLevels); }

    void jobStarted(int level)
    {
        m_jobLevels.push_back(level);
        settle();
    }

    void jobEnded() { ended(m_jobLevels); }

    bool holding() const { return !m_holdLevels.empty() && loopLevel() <= m_holdLevels.back(); }

    // Runs the held keys that may run now, in order. A replayed key that
    // starts a loop of its own (a modal box's, a dialog's exec) is still
    // running, and the replay goes on inside that loop, one key a turn, as the
    // keys typed after it would have been taken there.
    void release()
    {
        if (holding() || !m_jobLevels.empty())
            return;
        const int level = loopLevel();
        if (!m_releaseLevels.empty() && level <= m_releaseLevels.back()) {
            // A handler of the key running lets events run without a loop of
            // its own: the keys after it wait for it, unless it opens one.
            if (!m_held.empty())
                m_release.start(kRetryMs);
            return;
        }
        const bool nested = !m_releaseLevels.empty();
        if (nested && !m_watches.empty())
            // The box the key running below showed takes the keys typed after
            // it, as it would have had it opened at once.
            m_routing.followActivated(m_watches.back());
        m_releaseLevels.push_back(level);
        settle();
        bool ran = false;
        // One key at a time: a handler it runs may start a wait that holds
        // new input, which queues behind what is still held. In a loop a key
        // opened, one a turn, so that none runs after its window's loop ended.
        while (!holding() && !m_held.empty() && mayRunHead() && !(nested && ran)) {
            Held h = std::move(m_held.front());
            m_held.pop_front();
            // Should the key open a loop of its own, the keys after it run
            // there (above).
            if (!m_held.empty())
                m_release.start(0);
            replay(h);
            ran = true;
        }
        m_releaseLevels.pop_back();
        if (m_releaseLevels.empty())
            m_routing.giveBackActivation();
        if (m_held.empty()) {
            m_replayPopup = nullptr;
            if (m_releaseLevels.empty())
                m_routing.forgetOpened();
            m_dropNoted = false;
        } else if (!holding()) {
            m_release.start(nested && ran ? 0 : kRetryMs);
        }
        settle();
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        const Kind kind = kindOf(event);
        // A window the user raises in a loop that a replayed key opened is the
        // user's doing, not the key's.
        if (event->type() == QEvent::ZOrderChange && !m_watches.empty() && loopLevel() == m_watches.back().level)
            Routing::noteRaise(m_watches.back(), receiver);
        if (m_synchronousBefore && isInjected(event))
            // The replayed key has reached the program: what its handlers
            // make the platform report (a window shown, activated) comes after
            // it, as for a key just typed.
            windowsystem::setSynchronous(*std::exchange(m_synchronousBefore, {}));
        if ((event->type() == QEvent::Show || event->type() == QEvent::ZOrderChange) && !event->spontaneous())
            m_routing.noteShown(receiver);
        if (!holding() && m_held.empty() && m_releaseLevels.empty() && redirectTyped(receiver, event))
            return true;
        if (event->type() == QEvent::ShortcutOverride && m_asked && isInjected(event)) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::ShortcutOverride)
            noteOverride(receiver, static_cast<const QKeyEvent*>(event));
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
            return m_pointers.filter(receiver, event, kind, [this, receiver] { return refusesPress(receiver); });
        const bool kept = key(receiver, event, kind);
        if (kind == Kind::Key && !isInjected(event))
            // The press the question was about has come as a key: no shortcut
            // took it.
            m_override.reset();
        return kept;
    }

private:
    // The key press the shortcuts are about to be offered, as typed.
    struct Override {
        QPointer<QWindow> window;
        KeyData key;
        QList<QKeyCombination> meanings;
    };

    struct Injection {
        int key = 0;
        int level = 0;
    };

    void ended(std::vector<int>& levels)
    {
        if (levels.empty())
            return;
        levels.pop_back();
        // Keys held in a job's waits run once the job returned to a loop that
        // allows it; the next hold in the same job stops them from running
        // there (release() looks again).
        if (!m_held.empty())
            m_release.start(0);
        settle();
    }

    Phase currentPhase() const
    {
        if (!m_holdLevels.empty())
            return Phase::Holding;
        if (!m_held.empty() && !m_jobLevels.empty())
            return Phase::WaitingForJob;
        if (!m_held.empty() || !m_releaseLevels.empty())
            return Phase::Releasing;
        return Phase::Idle;
    }

    void settle() { setPhase(currentPhase()); }

    void setPhase(Phase phase)
    {
        if (phase == m_phase)
            return;
        qCDebug(lcHold).noquote() << kPhaseNames[std::size_t(m_phase)] << "->" << kPhaseNames[std::size_t(phase)]
                                  << "held" << m_held.size();
        m_phase = phase;
    }

    bool mayRunHead() const
    {
        // A menu the user opened meanwhile, or a dialog keeping the key's
        // window from input, is answered first; the key runs after it.
        if (QWidget* popup = QApplication::activePopupWidget(); popup && popup != m_replayPopup)
            return false;
        const Held& head = m_held.front();
        return !head.window || !blockedByModal(m_routing.targetOf(head.window));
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
        if (!hold && m_releaseLevels.empty())
            m_release.start(0);
        return true;
    }

    // Outside a hold: whether new input may run now. Held keys run first
    // where they can, so nothing overtakes them; a dialog or menu that keeps
    // them waiting (one the user opened meanwhile) takes its input at once.
    bool mayGoNow(QObject* receiver)
    {
        if (!m_held.empty())
            release();
        if (m_held.empty())
            return true;
        return blockedByModal(m_routing.targetOf(m_held.front().window)) && !blockedByModal(windowOf(receiver));
    }

    // Outside a hold, a new press is refused while held keys that it can't
    // overtake wait for the end of a job that it would run in.
    bool refusesPress(QObject* receiver)
    {
        if (holding())
            return true;
        return !mayGoNow(receiver) && !m_jobLevels.empty() && loopLevel() <= m_jobLevels.back();
    }

    void keep(QObject* receiver, QEvent* event, Kind kind)
    {
        Held h;
        if (kind == Kind::Composed) {
            h.window = windowOf(receiver);
            h.item = ComposedText{std::unique_ptr<QEvent>(event->clone())};
        } else if (kind == Kind::Shortcut) {
            // The press the shortcut map took: as the focus was asked about
            // it just before, meaning the shortcut it took.
            const QKeySequence& keys = static_cast<QShortcutEvent*>(event)->key();
            WindowKey k;
            if (m_override) {
                h.window = m_override->window;
                k.key = m_override->key;
            } else {
                h.window = QGuiApplication::focusWindow();
                k.key.type = QEvent::KeyPress;
                k.key.key = int(keys[0].key());
                k.key.modifiers = keys[0].keyboardModifiers();
            }
            k.meanings = {keys[0]};
            h.item = std::move(k);
        } else if (auto* window = qobject_cast<QWindow*>(receiver)) {
            const auto* e = static_cast<const QKeyEvent*>(event);
            WindowKey k{KeyData::of(*e, e->type()), {}};
            if (e->type() == QEvent::KeyPress)
                k.meanings = meaningsOf(*e);
            h.window = window;
            h.item = std::move(k);
        } else {
            const auto* e = static_cast<const QKeyEvent*>(event);
            h.item = WidgetKey{receiver, KeyData::of(*e, e->type())};
        }
        m_override.reset();
        m_held.push_back(std::move(h));
        settle();
    }

    // What a press typed just now means to the shortcuts: what they were
    // offered when it was typed, else what the key map reads from it now.
    QList<QKeyCombination> meaningsOf(const QKeyEvent& press) const
    {
        if (m_override && m_override->key.key == press.key() && m_override->key.scanCode == press.nativeScanCode() &&
            m_override->key.timestamp == press.timestamp())
            return m_override->meanings;
        return windowsystem::possibleKeys(press);
    }

    void replay(Held& h)
    {
        m_watches.push_back(m_routing.watch(h.window, loopLevel()));
        QWindow* target = m_watches.back().ranIn;
        std::visit(Overloaded{
                       [&](ComposedText& t) { replayText(target, t); },
                       [&](WindowKey& k) { replayKey(target, k); },
                       [&](WidgetKey& k) {
                           if (k.receiver)
                               QCoreApplication::sendEvent(k.receiver, k.key.event().get());
                           else
                               dropped(k.key.type);
                       },
                   },
                   h.item);
        // A menu this key opened takes the keys after it, and so does a window
        // it opened or brought forward: the keys typed after it would have
        // gone there had it run at once.
        m_routing.followActivated(m_watches.back());
        m_watches.pop_back();
        m_replayPopup = QApplication::activePopupWidget();
    }

    // As the input context gives it: to the focus of that moment.
    void replayText(QWindow* target, ComposedText& t)
    {
        if (!target || !target->isVisible()) {
            dropped(QEvent::InputMethod);
            return;
        }
        m_routing.lendActivation(target);
        QObject* focus = target->focusObject();
        const QEvent* injected = std::exchange(m_injectedText, t.event.get());
        QCoreApplication::sendEvent(focus ? focus : target, t.event.get());
        m_injectedText = injected;
    }

    // A key goes back in as it came, with its native scan code, but the
    // shortcuts are offered what the press meant when typed, not what the
    // platform's key map would read from its scan code under the layout in
    // force now (after a switch from Russian to US, the key right of '.' with
    // Ctrl+Shift would be Ctrl+? rather than Ctrl+,).
    void replayKey(QWindow* target, const WindowKey& k)
    {
        // A key is never given to another window than its own, or one that a
        // key before it opened from there.
        if (!target || !target->isVisible()) {
            dropped(k.key.type);
            return;
        }
        m_routing.lendActivation(target);
        const KeyData& d = k.key;
        const auto injecting = std::exchange(m_injecting, Injection{d.key, loopLevel()});
        const bool press = d.type == QEvent::KeyPress;
        if (!press || !windowsystem::offerToShortcuts(target, *d.event(), k.meanings)) {
            // The entry offers a press to the shortcuts again, as read from
            // its scan code now: its question is answered as the focus
            // answered it above, so the key goes on as one no shortcut took.
            const bool asked = std::exchange(m_asked, press);
            // The entry delivers the key at once only while the window
            // system's events are delivered at once, which lasts until the key
            // reaches the program (see eventFilter).
            m_synchronousBefore = windowsystem::synchronous();
            windowsystem::setSynchronous(true);
            windowsystem::key(target, ulong(d.timestamp), d.type, d.key, d.modifiers, d.scanCode, d.virtualKey,
                              d.nativeModifiers, d.text, d.autoRepeat, d.count);
            if (m_synchronousBefore)
                windowsystem::setSynchronous(*std::exchange(m_synchronousBefore, {}));
            m_asked = asked;
        }
        m_injecting = injecting;
    }

    // A key typed while a window the program showed waits for the window
    // system to make it active reaches another window of the program: it
    // goes to the window shown, as it would have had that been made active
    // at once (Help asked for in a burst replaces its window each time; a
    // Ctrl+W typed right after belongs to the last one). The press is taken
    // where Qt first asks about it, so that no shortcut of the window it
    // reached takes it, and the key that follows there goes with it.
    bool redirectTyped(QObject* receiver, QEvent* event)
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
            return false;
        if (!event->spontaneous() || isInjected(event) || QApplication::activePopupWidget())
            return false;
        const auto* k = static_cast<const QKeyEvent*>(event);
        if (type == QEvent::KeyPress && m_redirectedPress && m_redirectedPress->key == k->key() &&
            m_redirectedPress->timestamp == k->timestamp()) {
            m_redirectedPress.reset();
            event->accept();
            return true;
        }
        // A press is first seen as the question, by the focus; a release (or
        // a press Qt asked nothing about) by the window.
        if (type != QEvent::ShortcutOverride && !receiver->isWindowType())
            return false;
        QWindow* to = m_routing.lagging(windowOf(receiver));
        if (!to)
            return false;
        const bool press = type != QEvent::KeyRelease;
        WindowKey key{KeyData::of(*k, press ? QEvent::KeyPress : QEvent::KeyRelease), {}};
        if (press)
            key.meanings = windowsystem::possibleKeys(*k);
        if (type == QEvent::ShortcutOverride)
            m_redirectedPress = key.key;
        event->accept();
        replayKey(to, key);
        m_routing.giveBackActivation();
        return true;
    }

    void dropped(QEvent::Type type)
    {
        // A release loses nothing the user typed: its press ran (and may have
        // closed the window), or a box that took it has closed since.
        if (type == QEvent::KeyRelease)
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
        // What the shortcuts are offered for the press, read now, under the
        // layout it was typed in.
        m_override = Override{windowOf(receiver), KeyData::of(*k, QEvent::KeyPress), windowsystem::possibleKeys(*k)};
    }

    Routing m_routing;
    PointerGate m_pointers;
    Phase m_phase = Phase::Idle;
    // The deepest event loop level each hold in force covers.
    std::vector<int> m_holdLevels;
    // The event loop level of each JobWait: held keys run once none exists.
    std::vector<int> m_jobLevels;
    // The loop level of each release running, the innermost last.
    std::vector<int> m_releaseLevels;
    // What each key replaying shows or brings forward, the innermost last.
    std::vector<Routing::Watch> m_watches;
    std::deque<Held> m_held;
    QTimer m_release;
    std::optional<Injection> m_injecting;
    std::optional<Override> m_override;
    std::optional<bool> m_synchronousBefore;
    QPointer<QWidget> m_replayPopup;
    // An input method's text going back in.
    const QEvent* m_injectedText = nullptr;
    bool m_dropNoted = false;
    // The press going back in was offered to the shortcuts already.
    bool m_asked = false;
    // A typed press given to another window: the key Qt delivers after its
    // question goes with it.
    std::optional<KeyData> m_redirectedPress;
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
        h->holdStarted(loopLevel() + loopsOfItsOwn);
    }
}

InputHold::~InputHold()
{
    if (Holder* h = holder())
        h->holdEnded();
}

JobWait::JobWait()
{
    if (Holder* h = holder())
        h->jobStarted(loopLevel());
}

JobWait::~JobWait()
{
    if (Holder* h = holder())
        h->jobEnded();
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

void setKeyDropNotice(std::function<void()> notice) { g_keyDropNotice = std::move(notice); }

}  // namespace platform
