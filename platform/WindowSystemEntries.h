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

}  // namespace platform::windowsystem
