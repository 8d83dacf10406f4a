// The machine's own motion, driven by the record: the travel test (the
// carriage out by its span and back to its mark, round after round), with
// the carriage's measured move (--measure) or the sweep for its fastest step
// time (--sweep), and the roller's measured feed (--feed).
#ifndef STEPTEST_TRAVEL_H_
#define STEPTEST_TRAVEL_H_

#include <cstdint>
#include <string>

#include "options.h"

struct travelsetup {
  bool feed;           // the roller's feed, else the carriage's travel
  int64_t rounds;      // the travel's rounds (the sweep's: until a no)
  int64_t increments;  // the feed's
  int64_t steps;       // the travel's span, or the roller steps of an increment
  int32_t ticks;       // the step time
  int32_t recordus;    // the record's step time (us) when ticks is that, else 0
  bool half, measure, sweep;
  std::string record;  // the record's file as given, "" for none
};

// The run the options ask for, with the record they name: the span (the
// carriage movement limit less the baseline), the roller steps of an
// increment and the step time from the record unless --steps and
// --step-time give them. False, with the message printed on standard error,
// when the record cannot be read or holds a figure the editor would not
// accept, or when the span is not a step; the exit status is then 2.
bool travelprepare(const steptestoptions &opts, travelsetup *t);

// Runs it on ports already opened, with the signal handlers installed and
// the guard started. Returns the exit status: 0 when done, 1 when it ended
// early (a key or Ctrl-C, a second one at once, lost output, timer 2 dead),
// 128 + the signal number after another stop signal.
int travelrun(const travelsetup &t);

// A step time in us that is 90 % of the speed of ticks, rounded up.
int64_t slowerus(int64_t ticks);

#endif  // STEPTEST_TRAVEL_H_
