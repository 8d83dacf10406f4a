// steptest --song: a song's motion without the punch. The carriage and the
// roller move as rollini plan's model of the punching time has them move
// (plan.h), on the motor test's steps (move.h): the carriage from the
// baseline; in each increment with punches, to the nearer end of its holes
// (the one nearer the edge on a tie), then across to the other end, standing
// at each of its holes for the punch time, the punch never fired; the roller
// on by the record's roller steps every increment, punched or not. At the
// end the carriage goes back to the baseline, which the plan's estimate
// leaves out. --from INCREMENT starts at that increment: the carriage first
// goes from the baseline to where the model has it when that increment
// begins; the roller stands for the increments left out.
#ifndef STEPTEST_SONGRUN_SONGRUN_H_
#define STEPTEST_SONGRUN_SONGRUN_H_

#include <cstdint>
#include <string>

#include "midi.h"
#include "options.h"
#include "plan.h"
#include "record.h"
#include "recordtimes.h"

struct songsetup {
  std::string songname, recordname;
  unsigned char rec[recordsize];
  midisong song;
  planoptions opt;
  planresult plan;  // the whole plan
  recordtimes times;
  int32_t punchticks;   // the punch time in ticks
  int64_t baseline;     // where the carriage starts and ends
  int64_t rollersteps;  // a roller step a increment
  bool half;
  uint64_t from;  // the first increment run
  // The part run, from increment from on, as the model has it: where the
  // carriage stands when it begins, and its carriage steps, punches and
  // roller steps, and their time (us).
  int64_t startat;
  uint64_t carriagesteps, punches, rollerstepstotal;
  midiwide estimateus;
};

// Reads the record (refused when rollini check finds an error in it, its
// report on standard error) and the song, and plans it with the options;
// works out the part from --from. False after the message when either
// cannot be read, the song has no note-on to punch or cannot be planned, or
// --from lies beyond the roll: the exit status is then 2.
bool songprepare(const steptestoptions &opts, songsetup *s);

// Runs it on ports already opened, with the signal handlers installed and
// the guard started: the plan's summary, a key to start (on a terminal),
// the motion, the summary at the end. Returns the exit status: 0 when done,
// 1 when it ended early (a key or Ctrl-C: after the move under way; a
// second one, lost output, a dead timer: at once), 128 + the signal number
// after another stop signal.
int songrun(songsetup &s);

// The time a run's moves are estimated at (us): steps of the carriage and
// of the roller and stops of the punch, each at its record's time.
midiwide songestimate(const unsigned char *rec, uint64_t carriagesteps,
                      uint64_t rollersteps, uint64_t punches);

#endif  // STEPTEST_SONGRUN_SONGRUN_H_
