#pragma once

// Keys as the xcb platform hands them to Qt from an X server with a US
// layout, read from a Qt program typed at with xdotool: beside Qt's key,
// modifiers and text, the native scan code (the X key code), the virtual key
// (the keysym) and the native modifiers (the X state before the key: 1 Shift,
// 4 Control, 8 Alt). Qt's shortcut map reads the native ones to find what
// else a press means (Ctrl+Shift+/ is also Ctrl+?), so a key without them
// matches fewer shortcuts on X than the key typed. They go in through the
// window system's entry that xcb uses, at once, as qt_handleKeyEvent does.

#include "platform/InputHold.h"
#include "platform/WindowSystemEntries.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QString>
#include <QStringList>
#include <QWindow>

#include <initializer_list>
#include <vector>

namespace testsupport {

struct XKey {
    int key = 0;
    Qt::KeyboardModifiers modifiers;  // those held with it
    quint32 scanCode = 0;
    quint32 keysym = 0;
    QString text;  // as X gives it with the modifiers held
};

// xdotool's names, for the keys the tests type.
namespace xkeys {
inline const XKey kCtrlQuestion{Qt::Key_Question, Qt::ControlModifier | Qt::ShiftModifier, 61, 0x3f, "?"};
inline const XKey kCtrlShiftTab{Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 23, 0xfe20, ""};
inline const XKey kCtrlTab{Qt::Key_Tab, Qt::ControlModifier, 23, 0xff09, "\t"};
inline const XKey kCtrlQ{Qt::Key_Q, Qt::ControlModifier, 24, 0x71, "\x11"};
inline const XKey kCtrlB{Qt::Key_B, Qt::ControlModifier, 56, 0x62, "\x02"};
inline const XKey kAltF{Qt::Key_F, Qt::AltModifier, 41, 0x66, "f"};
inline const XKey kAltH{Qt::Key_H, Qt::AltModifier, 43, 0x68, "h"};
inline const XKey kAltV{Qt::Key_V, Qt::AltModifier, 55, 0x76, "v"};
inline const XKey kF10{Qt::Key_F10, Qt::NoModifier, 76, 0xffc7, ""};
inline const XKey kEscape{Qt::Key_Escape, Qt::NoModifier, 9, 0xff1b, "\x1b"};
inline const XKey kReturn{Qt::Key_Return, Qt::NoModifier, 36, 0xff0d, "\r"};
inline const XKey kA{Qt::Key_A, Qt::NoModifier, 38, 0x61, "a"};
inline const XKey kX{Qt::Key_X, Qt::NoModifier, 53, 0x78, "x"};
inline const XKey kY{Qt::Key_Y, Qt::NoModifier, 29, 0x79, "y"};
inline const XKey kZ{Qt::Key_Z, Qt::NoModifier, 52, 0x7a, "z"};
}  // namespace xkeys

// One key event through the window system's entry, delivered before this
// returns together with what it makes the platform report (a window shown,
// activated), in that order, as the xcb platform delivers a typed key.
inline void sendXKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                          quint32 scanCode, quint32 keysym, quint32 state, const QString& text, ulong timestamp)
{
    platform::windowsystem::key(window, timestamp, type, key, modifiers, scanCode, keysym, state, text, false, 1);
    platform::windowsystem::flush();
}

// Each key typed into window as xdotool types it: its modifier keys pressed
// (Control, Shift, Alt), the key pressed and let go, the modifiers let go.
// Time stamps count on from *clock, so the same keys typed twice from the
// same start carry the same times.
inline void typeX(QWindow* window, std::initializer_list<XKey> keys, ulong* clock)
{
    struct Modifier {
        Qt::KeyboardModifier modifier;
        int key;
        quint32 scanCode;
        quint32 keysym;
        quint32 state;
    };
    static const Modifier kModifiers[] = {{Qt::ControlModifier, Qt::Key_Control, 37, 0xffe3, 4},
                                          {Qt::ShiftModifier, Qt::Key_Shift, 50, 0xffe1, 1},
                                          {Qt::AltModifier, Qt::Key_Alt, 64, 0xffe9, 8}};
    for (const XKey& k : keys) {
        std::vector<const Modifier*> held;
        Qt::KeyboardModifiers mods;
        quint32 state = 0;
        for (const Modifier& m : kModifiers) {
            if (!(k.modifiers & m.modifier))
                continue;
            // Qt is given the modifiers held before a modifier key's press
            // and before its release, as xcb gives them.
            sendXKeyEvent(window, QEvent::KeyPress, m.key, mods, m.scanCode, m.keysym, state, {}, ++*clock);
            mods |= m.modifier;
            state |= m.state;
            held.push_back(&m);
        }
        sendXKeyEvent(window, QEvent::KeyPress, k.key, mods, k.scanCode, k.keysym, state, k.text, ++*clock);
        sendXKeyEvent(window, QEvent::KeyRelease, k.key, mods, k.scanCode, k.keysym, state, k.text, ++*clock);
        for (auto it = held.rbegin(); it != held.rend(); ++it) {
            sendXKeyEvent(window, QEvent::KeyRelease, (*it)->key, mods, (*it)->scanCode, (*it)->keysym, state, {},
                          ++*clock);
            mods &= ~(*it)->modifier;
            state &= ~(*it)->state;
        }
    }
}

// Every key event the window system's entry gives a window, and every
// question to the shortcuts, with all they carry; none that a hold keeps.
class KeyEventLog : public QObject {
public:
    KeyEventLog() { QCoreApplication::instance()->installEventFilter(this); }
    QStringList lines;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        const QEvent::Type t = event->type();
        const bool windowKey = (t == QEvent::KeyPress || t == QEvent::KeyRelease) && receiver->isWindowType();
        if ((windowKey || t == QEvent::ShortcutOverride) && !platform::inputHeld()) {
            const auto* k = static_cast<const QKeyEvent*>(event);
            lines << QString("%1 key %2 mods %3 scan %4 sym %5 state %6 text %7 repeat %8 count %9 time %10")
                         .arg(int(t))
                         .arg(k->key(), 0, 16)
                         .arg(int(k->modifiers()), 0, 16)
                         .arg(k->nativeScanCode())
                         .arg(k->nativeVirtualKey(), 0, 16)
                         .arg(k->nativeModifiers())
                         .arg(QString::fromLatin1(k->text().toUtf8().toHex()))
                         .arg(k->isAutoRepeat())
                         .arg(k->count())
                         .arg(k->timestamp());
        }
        return false;
    }
};

}  // namespace testsupport
