#pragma once

// Keys as the xcb platform hands them to Qt from an X server with a US or a
// German layout, read from a Qt program typed at with xdotool: beside Qt's
// key, modifiers and text, the native scan code (the X key code), the virtual
// key (the keysym) and the native modifiers (the X state before the key: 1
// Shift, 4 Control, 8 Alt, 0x80 AltGr). Qt's shortcut map reads the native
// ones to find what else a press means (Ctrl+Shift+/ is also Ctrl+?), so a
// key without them matches fewer shortcuts on X than the key typed. As xcb
// does, each is offered first to the platform's input context (the compose
// context, which xcb makes unless told otherwise; the test main asks for it):
// what it takes (a dead key, and the letter it composes with) goes no further
// and the context sends the focus its composed text; the rest go in through
// the window system's entry that xcb uses, at once, as qt_handleKeyEvent does.

#include "platform/InputHold.h"
#include "platform/WindowSystemEntries.h"

#include <private/qguiapplication_p.h>
#include <private/qxkbcommon_p.h>
#include <qpa/qplatforminputcontext.h>
#include <qpa/qplatformintegration.h>
#include <xkbcommon/xkbcommon.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcutEvent>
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
inline const XKey kN{Qt::Key_N, Qt::NoModifier, 57, 0x6e, "n"};
inline const XKey kR{Qt::Key_R, Qt::NoModifier, 27, 0x72, "r"};
inline const XKey kCtrlW{Qt::Key_W, Qt::ControlModifier, 25, 0x77, "\x17"};
inline const XKey kCtrlAmpersand{Qt::Key_Ampersand, Qt::ControlModifier | Qt::ShiftModifier, 16, 0x26, "&"};
}  // namespace xkeys

// The same keys in the Russian group of "us,ru" (setxkbmap -layout us,ru):
// Ctrl+Shift with the key right of '.' is Ctrl+, there, and with 7 it is
// Ctrl+?; letters are Cyrillic (Qt names them by their capital's code point).
namespace rukeys {
inline const XKey kCtrlComma{Qt::Key_Comma, Qt::ControlModifier | Qt::ShiftModifier, 61, 0x2c, ","};
inline const XKey kCtrlQuestion{Qt::Key_Question, Qt::ControlModifier | Qt::ShiftModifier, 16, 0x3f, "?"};
inline const XKey kChe{0x427, Qt::NoModifier, 53, 0x6de, "\u0447"};
inline const XKey kYa{0x42f, Qt::NoModifier, 52, 0x6d1, "\u044f"};
}  // namespace rukeys

// The same with a German layout (setxkbmap de): the dead keys ´ and ^, AltGr
// and Shift characters, y where that layout has it, and letters typed with
// them; the keys above are the same there. Qt names € by its code point.
namespace dekeys {
inline const XKey kDeadAcute{Qt::Key_Dead_Acute, Qt::NoModifier, 21, 0xfe51, ""};
inline const XKey kDeadCircumflex{Qt::Key_Dead_Circumflex, Qt::NoModifier, 49, 0xfe52, ""};
inline const XKey kB{Qt::Key_B, Qt::NoModifier, 56, 0x62, "b"};
inline const XKey kC{Qt::Key_C, Qt::NoModifier, 54, 0x63, "c"};
inline const XKey kE{Qt::Key_E, Qt::NoModifier, 26, 0x65, "e"};
inline const XKey kN{Qt::Key_N, Qt::NoModifier, 57, 0x6e, "n"};
inline const XKey kO{Qt::Key_O, Qt::NoModifier, 32, 0x6f, "o"};
inline const XKey kY{Qt::Key_Y, Qt::NoModifier, 52, 0x79, "y"};
inline const XKey kAltGrE{0x20ac, Qt::GroupSwitchModifier, 26, 0x20ac, "\u20ac"};
inline const XKey kAltGrQ{Qt::Key_At, Qt::GroupSwitchModifier, 24, 0x40, "@"};
inline const XKey kShiftSharpS{Qt::Key_Question, Qt::ShiftModifier, 20, 0x3f, "?"};
}  // namespace dekeys

// The platform's input context, able to compose (the xcb platform hands it
// its key map; here it gets one of its own, once): none when the platform
// made none.
inline QPlatformInputContext* inputContext()
{
    QPlatformInputContext* context = QGuiApplicationPrivate::platformIntegration()->inputContext();
    static const bool keyMapGiven = [context] {
        if (context)
            QXkbCommon::setXkbContext(context, xkb_context_new(XKB_CONTEXT_NO_FLAGS));
        return context != nullptr;
    }();
    return keyMapGiven ? context : nullptr;
}

// One key event through the window system's entry, delivered before this
// returns together with what it makes the platform report (a window shown,
// activated), in that order, as the xcb platform delivers a typed key.
inline void sendXKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                          quint32 scanCode, quint32 keysym, quint32 state, const QString& text, ulong timestamp)
{
    if (QPlatformInputContext* context = inputContext()) {
        QKeyEvent offered(type, key, modifiers, scanCode, keysym, state, text);
        offered.setTimestamp(timestamp);
        if (context->filterEvent(&offered))
            return;
    }
    platform::windowsystem::key(window, timestamp, type, key, modifiers, scanCode, keysym, state, text, false, 1);
    platform::windowsystem::flush();
}

// Each key typed into window as xdotool types it: its modifier keys pressed
// (Control, Shift, Alt, AltGr), the key pressed and let go, the modifiers let
// go.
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
                                          {Qt::AltModifier, Qt::Key_Alt, 64, 0xffe9, 8},
                                          {Qt::GroupSwitchModifier, Qt::Key_AltGr, 92, 0xfe03, 0x80}};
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

// Every key event the window system's entry gives a window, every question to
// the shortcuts and every shortcut taken, with all they carry; none that a
// hold keeps.
class KeyEventLog : public QObject {
public:
    KeyEventLog() { QCoreApplication::instance()->installEventFilter(this); }
    QStringList lines;

    // The lines to hold against those of the same keys typed idle: all but the
    // questions about a press a shortcut then took. A held press is offered
    // to the shortcuts as what it meant when typed (platform/InputHold.cpp
    // says why), which may be asked about otherwise than a press typed now;
    // the shortcut it takes is the same.
    QStringList compared() const
    {
        QStringList kept;
        for (const QString& line : lines) {
            if (line.startsWith("shortcut "))
                while (!kept.isEmpty() && kept.back().startsWith(kQuestion))
                    kept.pop_back();
            kept << line;
        }
        return kept;
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        const QEvent::Type t = event->type();
        if (platform::inputHeld())
            return false;
        if (t == QEvent::Shortcut) {
            lines << "shortcut " +
                         static_cast<const QShortcutEvent*>(event)->key().toString(QKeySequence::PortableText);
            return false;
        }
        const bool windowKey = (t == QEvent::KeyPress || t == QEvent::KeyRelease) && receiver->isWindowType();
        if (windowKey || t == QEvent::ShortcutOverride) {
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

private:
    static inline const QString kQuestion = QString::number(int(QEvent::ShortcutOverride)) + " ";
};

}  // namespace testsupport
