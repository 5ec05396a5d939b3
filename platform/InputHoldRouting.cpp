// The key hold's routing: which window a held item goes to, the activation
// lent to it while it runs and given back after, and the windows a replayed
// key opens, brings forward or makes modal, which take the keys typed after it.

#include "platform/InputHoldParts.h"
#include "platform/WindowSystemEntries.h"

#include <QApplication>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace platform::hold {

int loopLevel() { return QThread::currentThread()->loopLevel(); }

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

namespace {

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

QList<QPointer<QWindow>> windowsTakingKeys()
{
    QList<QPointer<QWindow>> windows;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (takesKeysWhenShown(w))
            windows.append(w);
    return windows;
}

}  // namespace

Routing::Routing(QObject* context) : m_systemActive(QGuiApplication::focusWindow())
{
    // Every change of the active window that is not a lending is the window
    // system's (or a test's in its place). A menu takes the keys without the
    // window system's focus, whatever a platform reports.
    if (qGuiApp)
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, context, [this](QWindow* window) {
            if (m_activating || (window && window->type() == Qt::Popup))
                return;
            m_systemActive = window;
            if (window == m_pending)
                m_pending.clear();
        });
}

QWindow* Routing::targetOf(QWindow* typedIn, QWindow** reachedFrom) const
{
    QWindow* target = typedIn;
    if (reachedFrom)
        *reachedFrom = nullptr;
    // follow() keeps the chain from running in a circle; the bound only makes
    // sure of it.
    for (std::size_t steps = 0; target && steps <= m_opened.size(); ++steps) {
        const auto next = std::find_if(m_opened.rbegin(), m_opened.rend(), [target](const Opened& o) {
            return o.from == target && o.window && o.window->isVisible();
        });
        if (next == m_opened.rend())
            break;
        if (reachedFrom)
            *reachedFrom = target;
        target = next->window;
    }
    return target;
}

Routing::Watch Routing::watch(QWindow* typedIn, int level) const
{
    QWindow* reachedFrom = nullptr;
    QWindow* ranIn = typedIn ? targetOf(typedIn, &reachedFrom) : nullptr;
    return {ranIn, reachedFrom, level, windowsTakingKeys(), {}};
}

void Routing::noteRaise(Watch& watch, QObject* receiver)
{
    // The program raises a window only to activate it.
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (widget && widget->isWindow() && widget->windowHandle())
        watch.raised.append(widget->windowHandle());
}

void Routing::followActivated(Watch& watch)
{
    // The windows the key activated, the last one activated last: those it
    // showed, and those it brought forward that take the keyboard.
    QList<QWindow*> activated;
    const QList<QPointer<QWindow>> now = windowsTakingKeys();
    for (const QPointer<QWindow>& w : now)
        if (!watch.before.contains(w))
            activated.append(w);
    for (const QPointer<QWindow>& w : std::exchange(watch.raised, {}))
        if (w && takesKeysWhenShown(w)) {
            activated.removeAll(w.data());
            activated.append(w.data());
        }
    watch.before = now;
    // A window the key replaced (closed, opening another in its place, as
    // Help asked again does) hands the keys that went to it on to the one
    // that replaced it.
    QWindow* from = watch.ranIn;
    if ((!from || !from->isVisible()) && watch.reachedFrom)
        from = watch.reachedFrom;
    if (!from)
        return;
    for (QWindow* w : activated)
        if (w != from)
            follow(from, w);
}

// The keys typed after a key that ran in from go to window while it is open.
// A window brought forward again is the newest once more, and where it sent
// its keys before is over: they now stay in it.
void Routing::follow(QWindow* from, QWindow* window)
{
    std::erase_if(m_opened, [window](const Opened& o) { return !o.from || !o.window || o.from == window; });
    m_opened.push_back({from, window});
}

// Qt matches a window's shortcuts (its own, its menu bar's mnemonics) only
// while that window is the active one. A held key runs as it would have when
// typed: its window is made active for it, and once the held keys have run,
// the window the window system has focused is the active one again (a box the
// job showed, one the user clicked meanwhile).
void Routing::lendActivation(QWindow* target)
{
    // An open menu takes the keys whichever window is active.
    if (!target || target == QGuiApplication::focusWindow() || QApplication::activePopupWidget())
        return;
    m_lending = true;
    activate(target);
}

void Routing::giveBackActivation()
{
    if (!std::exchange(m_lending, false))
        return;
    // The window system never heard of the lending, so it makes no new choice
    // when the window lent to closes: its own choice is put back whatever the
    // keys did. A window a key opened reports its activation after this, as it
    // would have; one that a key closed is no choice.
    QWindow* chosen = m_systemActive && m_systemActive->isVisible() ? m_systemActive.data() : nullptr;
    if (QGuiApplication::focusWindow() != chosen)
        activate(chosen);
}

namespace {

// How long the window system may take to make a window active that the
// program showed: a window manager that refuses (focus stealing prevention)
// leaves keys where they go.
constexpr qint64 kActivationLagMs = 1000;

}  // namespace

void Routing::noteShown(QObject* receiver)
{
    QWindow* window = qobject_cast<QWindow*>(receiver);
    if (auto* widget = qobject_cast<QWidget*>(receiver); widget && widget->isWindow())
        window = widget->windowHandle();
    if (!takesKeysWhenShown(window) || window == QGuiApplication::focusWindow())
        return;
    m_pending = window;
    m_pendingSince.start();
}

QWindow* Routing::lagging(QWindow* typedIn)
{
    if (m_pending && (!m_pending->isVisible() || m_pendingSince.hasExpired(kActivationLagMs)))
        m_pending.clear();
    if (!m_pending || !typedIn || typedIn == m_pending || blockedByModal(m_pending))
        return nullptr;
    return m_pending;
}

// As the window system reports an activation, at once: Qt's idea of the active
// window changes, and nothing asks the window system to move its focus
// (QApplication::setActiveWindow would, through the focus widget).
void Routing::activate(QWindow* window)
{
    const bool activating = std::exchange(m_activating, true);
    windowsystem::activate(window, Qt::ActiveWindowFocusReason);
    m_activating = activating;
}

}  // namespace platform::hold
