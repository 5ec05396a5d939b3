#pragma once

// The window system's entries into Qt, as Qt's own private headers declare
// them (Qt6::GuiPrivate; on Debian qt6-base-private-dev): held keys go back in
// through them, and the tests type through them as the window system does.
// Only the key hold and those tests are built with these headers.
//
// A held key goes in through the entry the platform gives a typed key to,
// with everything the platform gave: the shortcut map asks the platform's key
// map for the keys a press could also mean (Ctrl+Shift+/ is Ctrl+?) by its
// native scan code and modifiers, so a key without them matches fewer
// shortcuts than the key typed. The shortcuts, an open menu and the focus
// widget of that moment take it exactly as they take a key just typed. A
// key's window is made active the way the window system would make it.
//
// These entries are not Qt's promise: where a Qt release changed one, the
// choice is made here by QT_VERSION, once for the hold and the tests.

#include <QEvent>
#include <QEventLoop>
#include <QString>
#include <QWindow>
#include <QtGlobal>

#include <memory>

#include <QCoreApplication>
#include <QKeyCombination>
#include <QKeyEvent>
#include <QKeySequence>
#include <QList>

#include <private/qguiapplication_p.h>
#include <private/qkeymapper_p.h>
#include <private/qshortcutmap_p.h>
#include <qpa/qwindowsysteminterface.h>
#include <qpa/qwindowsysteminterface_p.h>

namespace platform::windowsystem {

// The window system made window the active one (the one with the keyboard
// focus); delivered before this returns.
inline void activate(QWindow* window, Qt::FocusReason reason)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // Qt 6.5 renamed the entry for what it reports.
    QWindowSystemInterface::handleFocusWindowChanged<QWindowSystemInterface::SynchronousDelivery>(window, reason);
#else
    QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(window, reason);
#endif
}

// A key event with everything the platform knows of it. Up to Qt 6.4 the
// entry ends in tryShortcutOverride, which the platforms leave at its default
// (true: the shortcuts are offered the press first); later releases dropped
// it and offer the press to the shortcuts anyway. It is left to its default,
// which means the same in both.
inline bool key(QWindow* window, ulong timestamp, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                quint32 nativeScanCode, quint32 nativeVirtualKey, quint32 nativeModifiers, const QString& text,
                bool autoRepeat, ushort count)
{
    return QWindowSystemInterface::handleExtendedKeyEvent(window, timestamp, type, key, modifiers, nativeScanCode,
                                                          nativeVirtualKey, nativeModifiers, text, autoRepeat, count);
}

// Whether the entries deliver at once (the key entry has no form of its own
// that does), and switching that.
inline bool synchronous() { return QWindowSystemInterfacePrivate::synchronousWindowSystemEvents; }
inline void setSynchronous(bool enable) { QWindowSystemInterface::setSynchronousWindowSystemEvents(enable); }

// Delivers what the entries have queued.
inline void flush() { QWindowSystemInterface::flushWindowSystemEvents(QEventLoop::AllEvents); }

// The key combinations the shortcut map tries for a typed press: what the
// platform's key map reads from its native scan code and modifiers under the
// keyboard layout in force now (Ctrl+Shift+/ is also Ctrl+?; a key of a
// non-Latin layout is also the Latin key in its place).
inline QList<QKeyCombination> possibleKeys(const QKeyEvent& press)
{
    std::unique_ptr<QKeyEvent> copy(press.clone());
    QList<QKeyCombination> keys;
#if QT_VERSION < QT_VERSION_CHECK(6, 7, 0)
    for (int combined : QKeyMapper::possibleKeys(copy.get()))
        keys.append(QKeyCombination::fromCombined(combined));
#else
    keys = QKeyMapper::possibleKeys(copy.get());
#endif
    return keys;
}

// A press offered to the shortcuts as the key entry offers one typed: its
// window's focus is asked first whether it takes the key itself (with all the
// key carries), and if not, the shortcut map tries the combinations given, in
// their order, in place of those it would read from the scan code now. True:
// a shortcut took the press (or waits for the rest of its sequence). The key
// entry asks again when the press goes in after this: the caller answers that
// question for the focus, which was asked already.
inline bool offerToShortcuts(QWindow* window, const QKeyEvent& press, const QList<QKeyCombination>& meanings)
{
    QShortcutMap& map = QGuiApplicationPrivate::instance()->shortcutMap;
    if (map.state() == QKeySequence::NoMatch) {
        // The question goes in through the entry, delivered at once, as the
        // entry itself asks it: to the window, which hands it to its focus.
        const bool synchronousBefore = synchronous();
        setSynchronous(true);
        const bool overridden = QWindowSystemInterface::handleExtendedKeyEvent(
            window, ulong(press.timestamp()), QEvent::ShortcutOverride, press.key(),
            static_cast<const QInputEvent&>(press).modifiers(), press.nativeScanCode(), press.nativeVirtualKey(),
            press.nativeModifiers(), press.text(), press.isAutoRepeat(), ushort(press.count()));
        setSynchronous(synchronousBefore);
        if (overridden)
            return false;
    }
    for (const QKeyCombination& meaning : meanings) {
        // Without a scan code the key map takes the keys as given.
        QKeyEvent asTyped(QEvent::ShortcutOverride, meaning.key(), meaning.keyboardModifiers(), press.text(),
                          press.isAutoRepeat(), press.count());
        asTyped.setTimestamp(press.timestamp());
        if (map.tryShortcut(&asTyped))
            return true;
    }
    return false;
}

}  // namespace platform::windowsystem
