#pragma once

// User input held during the waits that must not run it (a serial wait in a
// firmware load's block phase, the reset wait). Everything else keeps running
// in those waits, so the windows repaint. Held input is kept in order and
// runs where input may run again: the next wait that allows it, or the main
// loop once the job returned.
//
// The program holds input itself instead of leaving it in the window system's
// queue, because a request to close must be seen when it is made: the close
// events of windows and whatever setHoldPassage lets through reach their
// handlers at once, which decide for themselves (the main window defers its
// close until the job ends).

#include <functional>

class QEvent;
class QObject;

namespace platform {

// Input is held while an InputHold exists, in the event loop it was made in
// and in loopsOfItsOwn loops more that the wait itself runs; a loop started
// deeper than that (a dialog a timer's handler opened) takes input as usual.
class InputHold {
public:
    explicit InputHold(int loopsOfItsOwn = 0);
    ~InputHold();
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;
};

// Runs the input held so far, in the order it came, unless a hold is in
// force. Receivers gone meanwhile are skipped.
void releaseHeldInput();

// Input that passes a hold at once (e.g. the Quit command); nullptr: only
// the windows' close events pass.
void setHoldPassage(std::function<bool(QObject* receiver, QEvent* event)> passes);

}  // namespace platform
