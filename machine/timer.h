// The waits between steps, on either of two timers: channel 2 of the PC's
// 8254 (polled through port B; the classic way, needs raw port access) or
// the monotonic clock (no timer access at all; for PCs whose timer 2 does
// not run, and for programs without port privileges). The timer is chosen
// once before the first wait.
#ifndef MACHINE_TIMER_H_
#define MACHINE_TIMER_H_

#include <cstdint>

// How the waits are timed.
enum timerkind {
  timerpit,    // timer channel 2, polled through port B (the default)
  timerclock,  // CLOCK_MONOTONIC; no timer 2 or port B access
};

// A single wait on timer 2 (at most 65,536 ticks, 55 ms) that has not ended
// after this long never will: the timer's clock does not run.
constexpr int64_t timer2deadns = 1000000000;
// Polls of the timer output between two looks at the clock for that bound.
constexpr int timer2pollsperclock = 256;

// The clock timer sleeps through a long wait up to this long before its
// end and busy-waits the rest.
constexpr int64_t clockspinns = 2000000;

// Chooses the timer; timer 2 until then.
void timeruse(timerkind kind);

// True when the waits use timer 2 (and timer2on/timer2off touch it).
bool timer2inuse();

// Opens the timer 2 gate and silences the speaker (nothing with the clock
// timer).
void timer2on();

// Waits hi x 65,535 + r ticks, where hi is the upper 16 bits of n as a signed
// number (counted only when hi > 0) and r its lower 16 bits (an r of 0
// counts as 65,536).
//
// Timer 2: busy-waits on channel 2, one single wait of 0xFFFF ticks for each
// of the hi chunks and one of r. Each single wait is bounded: one that has
// not ended after timer2deadns leaves the timer dead (timer2isdead).
//
// Clock: one wait on CLOCK_MONOTONIC that ends the whole number of ticks
// after the end of the previous wait (an absolute deadline, so the time the
// loop spends between waits does not add to the step period); when that
// moment has already passed, the wait counts from now instead.
//
// work, when given, is the step's own work that need not sit between two
// waits (for the motor test, the test for a key): it runs while the wait
// runs, on timer 2 once the count is loaded and while the timer counts, on
// the clock timer inside the sleep or the spin before the deadline. It runs
// as often as there is time for it, the last time so that it ends before the
// wait does (from how long it took lately), so that it does not lengthen the
// step. A wait too short for it runs it at its start all the same once
// lookeveryns has passed since it last ran, and that step ends late. It runs
// with interrupts enabled.
//
// Returns false when the wait was cut short: a stop or pause signal came
// (signals.h) or the timer is dead.
bool timerdelay(int32_t n, void (*work)() = nullptr);

// The longest a wait's work waits for its turn.
constexpr int64_t lookeveryns = 500000;

// The last wait as it went, on the clock the waits are timed on (ns): when
// it began (timer 2: its first count was loaded; clock: timerdelay was
// called), when it was due to end (timer 2: that load plus all its ticks;
// clock: its deadline) and when it ended.
void timerlast(int64_t *began, int64_t *due, int64_t *ended);

// True once a wait on timer 2 has not ended within timer2deadns; and what a
// program then says.
bool timer2isdead();
constexpr char timer2deadtext[] =
    "timer 2 does not run on this PC (a wait of at most 65536 ticks did not end "
    "within a second); use --timer clock";

// The next wait on the clock timer counts from when it begins, not from the
// end of the previous one: a wait that must last its whole time from a
// moment of its own (the punch's, from when it fired). Timer 2's waits
// always do.
void timerfromnow();

// Forgets the clock timer's previous deadline, a dead timer 2 and how long
// the work took: the next wait counts from its start. For a new run in the
// same process (benchmarks, tests).
void timerrestart();

// Returns channel 2 to square-wave mode and closes its gate and the speaker
// (nothing with the clock timer).
void timer2off();

#endif  // MACHINE_TIMER_H_
