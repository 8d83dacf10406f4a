// A song's motion on the machine without the punch (steptest --song): the
// carriage and the roller move as the plan's motion has them move (plan.h),
// increment by increment, on the machine's steps (move.h): in each increment
// with punches the carriage goes to each of its holes in the order the plan
// gives them, standing at each for the punch time, the punch never fired;
// the roller goes on by the record's roller steps every increment, punched
// or not. The roller feeds the leader's blank paper before increment 0 and
// the trailer's after the last, as many steps as the plan gives them (from
// the sizes file beside the record; none without it). Each move ramps as
// the sizes file says, as the plan's estimate has it. At the end the
// carriage goes back to the baseline, which the plan's estimate leaves out.
// --from INCREMENT starts at that increment: the carriage first goes from
// the baseline to where the plan has it when that increment begins; the
// roller stands for the increments left out, and feeds no leader.
//
// The run is one walk of the plan, taken increment by increment: what a
// punching run takes too, punching where this one stands.
#ifndef PUNCH_SONGRUN_H_
#define PUNCH_SONGRUN_H_

#include <cstdint>
#include <string>

#include "midi.h"
#include "plan.h"
#include "record.h"
#include "recordtimes.h"

// The largest --from.
constexpr uint64_t songfrommax = 1000000000000000000;

// What a song's run takes from its command line.
struct songoptions {
  std::string song;    // the song's file ("" for none)
  std::string record;  // the record's file
  planoptions plan;    // the plan's options (plancmdline.h)
  bool half = false;   // half steps
  uint64_t from = 0;   // the first increment run
};

struct songsetup {
  songoptions opt;  // as given, the plan's with --min-repeat in increments
  unsigned char rec[recordsize];
  midisong song;
  planresult plan;  // the whole plan
  recordtimes times;
  moveramp carriage, roller;  // the motors' ramps (the sizes file's)
  machinesizes sizes;         // the sizes file's, as read
  int32_t punchticks;         // the punch time in ticks
  int64_t baseline;           // where the carriage starts and ends
  int64_t rollersteps;        // a roller step a increment
  // The run's walk of the plan, gone on to the motion of the first
  // increment with punches from --from on, which it holds; where the
  // carriage stands when increment from begins; and the part run, from
  // increment from on: its carriage steps, punches and roller steps, and
  // their time (us); the leader's and the trailer's roller steps the part
  // feeds (no leader from --from past 0), which its roller steps and time
  // count.
  planwalk walk;
  int64_t startat;
  uint64_t carriagesteps, punches, rollerstepstotal;
  uint64_t leadersteps, trailersteps;
  midiwide estimateus;
};

// Reads the record and its sizes file (the record refused when rollini
// check finds an error in it with those sizes, its report on standard
// error; the motors' ramps), and the song, plans it with the options, and
// begins the run's walk at --from. Returns the exit status, 0 when the run
// can go on: 2 after the message when one of them cannot be read, the song
// has no note-on to punch or cannot be planned, or --from lies beyond the
// roll; 1 when rollini check warns of a likely slip of units in the record,
// or the --increment given is one, and --force was not (slipsallowed: said
// in either case).
int songprepare(const songoptions &opt, songsetup *s);

// Runs it on ports already opened, with the signal handlers installed and
// the guard started: the plan's summary, a key to start (on a terminal),
// the motion, the summary at the end. Returns the exit status: 0 when done,
// 1 when it ended early (a key or Ctrl-C: after the move under way; a
// second one, lost output, a dead timer: at once), 128 + the signal number
// after another stop signal.
int songrun(songsetup &s);

#endif  // PUNCH_SONGRUN_H_
