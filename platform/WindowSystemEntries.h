#pragma once

#include <QEvent>
#include <QEventLoop>
#include <QString>
#include <Qt>

class QWindow;

// The window system's entries, exported by QtGui and declared in its platform
// headers, which Debian ships apart: held keys go back in through them, and
// the tests type through them as the window system does. A held key goes in
// through the entry the platform gives a typed key to, with everything the
// platform gave: the shortcut map asks the platform's key map for the keys a
// press could also mean (Ctrl+Shift+/ is Ctrl+?) by its native scan code and
// modifiers, so a key without them matches fewer shortcuts than the key typed.
// The shortcuts, an open menu and the focus widget of that moment take it
// exactly as they take a key just typed. A key's window is made active the way
// the window system would make it.
class QWindowSystemInterface {
public:
    struct SynchronousDelivery;
    template <typename Delivery>
    static void handleWindowActivated(QWindow* window, Qt::FocusReason reason);
    static bool handleExtendedKeyEvent(QWindow* window, ulong timestamp, QEvent::Type type, int key,
                                       Qt::KeyboardModifiers modifiers, quint32 nativeScanCode,
                                       quint32 nativeVirtualKey, quint32 nativeModifiers, const QString& text,
                                       bool autorep, ushort count, bool tryShortcutOverride);
    static void setSynchronousWindowSystemEvents(bool enable);
    static bool flushWindowSystemEvents(QEventLoop::ProcessEventsFlags flags);
};
