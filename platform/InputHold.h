#pragma once

// User input during the waits of a job that must not run it (a serial wait of
// a firmware load, the reset wait, sensing). Everything else keeps running in
// those waits, so the windows repaint and a request to close is seen when it
// is made; the windows' close events reach their handlers at once, which
// decide for themselves (the main window defers its close until the job ends).
//
// What a hold does with input:
// - Keys are kept in the order typed and go in once input may run again (a
//   wait that lets it run, a status line, or the main loop once the job
//   returned), through the same entry as the window system's keys, with all
//   that the window system gave (native scan code, virtual key and modifiers,
//   time), and to the window they were typed in. Shortcuts, an open menu and
//   the focus widget of that moment take them as a key just typed. A press a
//   shortcut took when typed goes back as that shortcut's keys, so that it
//   means what it meant then even if the keyboard layout changed meanwhile.
//   What the input context made of typed keys (a dead key and a letter
//   composed, an input method's text) is kept with them, in its place, and
//   goes to the focus that the keys before it leave in its window. A menu
//   that one held key opens gets the next; so does a window of the program
//   that one opens or brings forward: the keys typed after it into the window
//   it was typed in run in that window while it is open, as they would have
//   had it come forward at once.
//   While a job runs (a JobWait exists), that is once the job has ended: a
//   dialog a held key opened in one of the job's own event passes would stop
//   the job until the user closed it. A key runs as if its window were the
//   active one, whichever window the user made active meanwhile: the
//   shortcuts of its window take it. Afterwards the window the window system
//   has focused is the active one again, whatever the keys did (closed their
//   own window, opened one, closed one). A key whose window closed meanwhile
//   is dropped, never given to another window, and the key notice says so;
//   the release of a key whose press ran elsewhere goes without a word.
// - Pointer input (a click, a wheel turn, a touch) is not taken: where a
//   click lands depends on what the windows show, which the keys before it
//   may change, so it can't be placed after the fact. Each click not taken
//   calls the click notice; ui/main says so in the log once a job. Neither is
//   one given while held keys wait for the end of a job: it can't overtake
//   them.
// - A menu takes input as usual: the menu bar, an open menu, and the actions
//   that pass a hold (File > Quit). So does a dialog or menu opened in a
//   loop deeper than the hold's. A box or dialog that a replayed key opens
//   takes the held keys after it, in its own loop, as it would have had it
//   opened at once; held keys wait until any other such dialog or menu
//   closes.
//
// The other homes of this policy: platform/Clock.h says which waits hold
// (sleep and pauseUntil with UserInput::Held; doEvents lets held keys run);
// device/LinkIO.h's pollUntil names the choice at each device wait (only the
// load's resynchronisation lets input run); core/MenuBar1 lets Quit pass;
// core/LinkGuard keeps a JobWait while a job holds the serial link;
// ui/main/JobScope refuses the work that input asks for during a job and
// gives the click notice once per job.

#include <functional>

class QAction;

namespace platform {

// What a wait does with user input.
enum class UserInput {
    Held,  // kept (keys) or not taken (pointer) until input may run again
    Runs,  // held keys run, and new input is taken as usual
};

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

// Held keys wait for the end of the job this exists for (see above).
class JobWait {
public:
    JobWait();
    ~JobWait();
    JobWait(const JobWait&) = delete;
    JobWait& operator=(const JobWait&) = delete;
};

// Whether input given now would be held (a hold is in force in this loop).
bool inputHeld();

// Runs the keys held so far, in the order they came, unless a hold is in
// force. Keys typed in a window that is gone or hidden meanwhile go with it.
void releaseHeldInput();

// The action's shortcut passes every hold at once (the Quit command); the
// action keeps the passage until it is destroyed.
void passHolds(QAction* action);

// Called from the event loop, soon after a click a hold did not take; empty:
// no notice.
void setClickNotice(std::function<void()> notice);

// Called from the event loop when held key presses were dropped because their
// window closed meanwhile, once for the keys held together; empty: no notice.
void setKeyDropNotice(std::function<void()> notice);

}  // namespace platform
