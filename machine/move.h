// The machine's own motion, step by step: the carriage moved to
// a position, the roller advanced by a number of steps, the motors
// standing for a time and the punch fired, each step followed by the motor
// test's wait on the chosen timer, with the step's own work inside the wait
// (the test for a key, the live line). A motor with a ramp starts each move
// slow, speeds up to the move's step time and slows down again to stop on
// its last step (ramp.h), each step's time from the ramp's schedule. The
// travel test, the measured moves, a song's run and its punching are made
// of these moves.
//
// A run is one movebegin, its moves, and moveend; in between, a key (when
// keys are read) and a Ctrl-C are requests to stop (signals.h): each move is
// given the number of requests at which it stops after its current step.
#ifndef MACHINE_MOVE_H_
#define MACHINE_MOVE_H_

#include <cstdint>
#include <string>

#include "recordtimes.h"

// What a run's moves have in common.
struct movesetup {
  bool half;       // half steps, else full steps (a step of the machine either way)
  bool keys;       // keys are read (standard input is a terminal), each a request
  bool live;       // a live line (standard output is a terminal)
  void (*show)();  // writes the live line (liveline); at most liveeveryns apart
  int64_t at;      // where the carriage stands at the start (carriageat)
  moveramp carriage, roller;  // the motors' ramps (recordtimes.h)
  // A pause (Ctrl-Z) ends the run: the coils and the punch stay off when it
  // goes on, since the carriage may have been moved meanwhile, and every
  // move after it is movepaused.
  bool pauseends = false;
};

// Writes text as the live line: from the line's start, padded with blanks to
// the longest live line of the run so far.
void liveline(const std::string &text);

// The live line is rewritten at most this often.
constexpr int64_t liveeveryns = 100000000;

// Where the carriage stands, in steps (of the run's size) from where the
// run began counting; and what the run's moves have made so far.
extern int64_t carriageat;
extern int64_t carriagestepsmade, rollerstepsmade, punchesmade;

// The move in progress, or the last one: the steps it has made and its
// total.
extern int64_t movemade, movetotal;

// Starts a run: requests counted from now on (a Ctrl-C is one), a pause's
// action (the punch and the coils off while stopped, the pattern back
// after), the punch's line at rest first (punchline.h), timer 2 on, the
// carriage's pattern held at its phase; carriageat is the setup's at. The
// terminal goes into the tests' mode and the signals are let in
// (moveresume).
void movebegin(const movesetup &s);

// How a move ended.
enum moveresult {
  movedone,     // every step made, and the wait after the last
  moveasked,    // the requests reached the move's limit: it stopped after a step
  movestopped,  // a stop signal (a second Ctrl-C too), lost output or a dead timer
  movepaused,   // a pause came, and the setup's pauseends: the coils and the punch off
};

// Moves the carriage to position to, one step at a time, out (the phase
// forward) when to lies beyond carriageat, each step followed by a wait of
// ticks, or, with the carriage's ramp, of the ramp's time for the step at a
// top of ticks. Once requestcount() reaches limit it stops: before the next
// step, or with a ramp after the steps of the ramp down from the speed it
// has (rampstop), then moveasked.
moveresult carriageto(int64_t to, int32_t ticks, int limit);

// Advances the roller by steps steps, likewise, with the roller's ramp.
moveresult rollerby(int64_t steps, int32_t ticks, int limit);

// The motors' ramps from the next move on.
void moveramps(const moveramp &carriage, const moveramp &roller);

// The motors stand for ticks (the pattern on the port left as it is), with
// the work of a wait; cut short when requestcount() reaches limit.
moveresult standfor(int32_t ticks, int limit);

// The punch of one hole, the motors standing (the pattern on the port left
// as it is): the punch's line active for ticks, then inactive for
// releaseticks (no wait when 0) before anything moves, each time whole from
// its own write (timer 2's reloads may add a few ticks), with the work of a
// wait. Not fired when requestcount() has reached limit (moveasked). A stop
// signal, lost output or a dead timer during it ends it at once, the punch
// off first (movestopped); so does a pause (movepaused, once the pause is
// over); a request lets it end. True in *fired when the punch was fired.
moveresult punchfor(int32_t ticks, int32_t releaseticks, int limit, bool *fired);

// Around a question: the live line ended, the terminal in its normal mode
// and the signals held except while input is awaited (movequestion), then
// back to the moves (moveresume). A question's wait for input ends on a
// request (consolecutinput).
void movequestion();
void moveresume();

// Waits for a key (standard input a terminal, in the tests' mode): the key,
// or -1 when a request (Ctrl-C) or a stop signal came first, or the input
// ended.
int movewaitkey();

// Ends the live line, when one is shown, with its last figures and a line
// end: before any other output.
void liveend();

// True when the program is to end at once: a stop signal came (a second
// request by Ctrl-C among them) or the output is lost. The one test of it
// for every run of the machine, moving or not.
bool stopping();

// The time the run has been paused (Ctrl-Z to fg), in ns of the clock the
// waits are timed on.
int64_t movepausedns();

// Ends the run: the signals held, the punch and the coils off (the moves'
// last pattern held until then) and timer 2 back in square-wave mode first,
// then the terminal restored and the live line ended.
void moveend();

#endif  // MACHINE_MOVE_H_
