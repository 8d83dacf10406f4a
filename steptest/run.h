// The run of steptest and steptest-sim, but for what each PC's own part is
// (the ports taken and opened, the simulated PC and its dump): what the run
// the options ask for reads before any port is touched, and the run itself,
// chosen once for both programs.
//
// A main: takeoptions, its platform's access, runprepare (as the user, once
// privileges are given up), its ports, runstart, its own first writes,
// runchosen, its own ends, guardend.
#ifndef STEPTEST_RUN_H_
#define STEPTEST_RUN_H_

#include <memory>

#include "options.h"
#include "outputfile.h"
#include "recordtimes.h"
#include "songrun.h"
#include "travel.h"

// What the run takes, read.
struct runsetup {
  bool moving;                      // the machine's own motion: --travel, --feed, --song
  bool timesgiven;                  // the motor test or the latency test with --record
  recordtimes times;                // that record's step times
  travelsetup travel;               // --travel, --feed
  std::unique_ptr<songsetup> song;  // --song
  outputfile histogram;             // --histogram, open
};

// Looks at every file of the command line and reads what the run takes
// (takefiles; the record's step times; the travel's record; the song and its
// plan) and opens the histogram's file: nothing is written to it before the
// guard is forked, so that the guard holds no copy of its buffer. False,
// after the message, with the exit status in status: 1 for a record the
// motor test cannot read, 2 for the rest.
bool runprepare(const steptestoptions &opts, runsetup *r, int &status);

// With the ports opened and the timer chosen: the signal handlers installed
// and the guard started (dump its part in the simulated PC's dump, or
// nullptr). False (status 1) when the guard cannot be started, the
// histogram given up.
bool runstart(const steptestoptions &opts, runsetup *r, void (*dump)() = nullptr);

// The run the options ask for: the latency test, the song's motion, the
// travel test or the feed, or the six tests. Returns its exit status; the
// histogram is committed by the latency test, or given up.
int runchosen(const steptestoptions &opts, runsetup *r);

#endif  // STEPTEST_RUN_H_
