// The machine's own motion, driven by the record: the travel test (the
// carriage out by its span and back to its mark, round after round), with
// the carriage's measured move (--measure) or the sweep for its fastest step
// time (--sweep) or its highest acceleration (--sweep --accel), and the
// roller's measured feed (--feed). Every move ramps as the record's sizes
// file says (move.h).
#ifndef STEPTEST_TRAVEL_H_
#define STEPTEST_TRAVEL_H_

#include <cstdint>
#include <string>

#include "options.h"
#include "recordtimes.h"
#include "sizes.h"

struct travelsetup {
  bool feed;           // the roller's feed, else the carriage's travel
  int64_t rounds;      // the travel's rounds (the sweep's: until a no)
  int64_t increments;  // the feed's
  int64_t steps;       // the travel's span, or the roller steps of an increment
  int32_t ticks;       // the step time
  int32_t recordus;    // the record's step time (us) when ticks is that, else 0
  bool half, measure, sweep;
  bool accel;                 // the sweep raises the carriage's acceleration
  std::string record;         // the record's file as given, "" for none
  moveramp carriage, roller;  // the ramps of the record's sizes file
  machinesizes sizes;         // that file's, as read
};

// The run the options ask for, with the record they name: the span (the
// carriage movement limit less the baseline), the roller steps of an
// increment and the step time from the record unless --steps and
// --step-time give them, and the motors' ramps from its sizes file. False,
// with the message printed on standard error, when the record or its sizes
// file cannot be read or the record holds a figure the editor would not
// accept, when the span is not a step, or for --accel when the carriage has
// no ramp start longer than its step time; the exit status is then 2.
bool travelprepare(const steptestoptions &opts, travelsetup *t);

// Runs it on ports already opened, with the signal handlers installed and
// the guard started. Returns the exit status: 0 when done, 1 when it ended
// early (a key or Ctrl-C, a second one at once, lost output, timer 2 dead),
// 128 + the signal number after another stop signal.
int travelrun(const travelsetup &t);

// A step time in us that is 90 % of the speed of ticks, rounded up.
int64_t slowerus(int64_t ticks);

// The acceleration of the accel sweep's round after one at accel steps/s^2:
// 125 % of it to the nearest (halves up), at least 1 more.
int64_t nextaccel(int64_t accel);

// The lowest whole acceleration (steps/s^2) with which a move of span steps
// from start to top ticks reaches top (its ramps up and down within the
// span), the accel sweep's first round when the sizes give none.
int64_t lowestaccel(int32_t start, int32_t top, int64_t span);

#endif  // STEPTEST_TRAVEL_H_
