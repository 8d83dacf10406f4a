// A song's motion on the machine, and its punching: the carriage and the
// roller move as the plan's motion has them move (plan.h), increment by
// increment, on the machine's steps (move.h): in each increment with
// punches the carriage goes to each of its holes in the order the plan
// gives them, where the punch fires for the punch time and then leaves the
// paper for the release time (rollpunch), or where the carriage stands for
// the punch time, the punch never fired (the dry run: steptest --song,
// rollpunch --dry-run); the roller goes on by the record's roller steps
// every increment, punched or not. The roller feeds the leader's blank
// paper before increment 0 and the trailer's after the last, as many steps
// as the plan gives them (from the sizes file beside the record; none
// without it). Each move ramps as the sizes file says, as the plan's
// estimate has it. At the end the carriage goes back to the baseline, which
// the plan's estimate leaves out. --from INCREMENT starts at that increment:
// the carriage first goes from the baseline to where the plan has it when
// that increment begins; the roller stands for the increments left out, and
// feeds no leader.
//
// The run is one walk of the plan, taken increment by increment, the same
// for the dry run and the punch.
//
// Punching keeps the roll's job beside the record (job.h), under the
// record's lock for the whole run: written after each increment's punches
// and after each move of the roller, so that after any stop, a kill or a
// power cut included, --resume goes on at the first increment not fully
// punched (its holes punched again: a hole punched twice is the same hole),
// the roller not moved again where the job says it had (the leader's feed
// counts as the move before increment 0; a trailer cut short is fed again,
// blank paper as it is); removed when the roll is done. A key or Ctrl-C stops after the
// current punch, the carriage going back to the baseline; Ctrl-Z ends the run, the coils
// and the punch off (the carriage may be moved meanwhile).
#ifndef PUNCH_SONGRUN_H_
#define PUNCH_SONGRUN_H_

#include <cstdint>
#include <string>

#include "job.h"
#include "midi.h"
#include "plan.h"
#include "record.h"
#include "recordtimes.h"
#include "sizes.h"

// The largest --from.
constexpr uint64_t songfrommax = 1000000000000000000;

// What a song's run takes from its command line.
struct songoptions {
  std::string song;     // the song's file ("" for none)
  std::string record;   // the record's file
  planoptions plan;     // the plan's options (plancmdline.h)
  bool half = false;    // half steps
  uint64_t from = 0;    // the first increment run
  bool punch = false;   // the punch fired and the job kept (rollpunch)
  bool resume = false;  // the job's roll gone on with (rollpunch --resume)
};

struct songsetup {
  songoptions opt;  // as given, the plan's with --min-repeat in increments
  unsigned char rec[recordsize];
  std::string checked;  // the record's check, as rollini check says it
  machinesizes sizes;   // the plan's (plansizes): the sizes file's beside the record
  std::string sizesname;
  midisong song;
  planresult plan;  // the whole plan
  recordtimes times;
  moveramp carriage, roller;  // the motors' ramps (the sizes file's)
  int32_t punchticks;         // the punch time in ticks
  int32_t releaseticks;       // the punch's release time in ticks
  int punchpin;               // the punch's line (sizes.h): its pin, 0 for none
  bool punchhigh;             // it fires at the high level
  int64_t baseline;           // where the carriage starts and ends
  int64_t rollersteps;        // a roller step a increment
  // The run's walk of the plan, gone on to the motion of the first
  // increment with punches from --from on, which it holds; where the
  // carriage stands when increment from begins; and the part run, from
  // increment from on: its carriage steps, punches and roller steps, and
  // their time (us); the leader's and the trailer's roller steps the part
  // feeds (no leader from --from past 0, nor once a job has fed it), which
  // its roller steps and time count.
  planwalk walk;
  int64_t startat;
  uint64_t carriagesteps, punches, rollerstepstotal;
  uint64_t leadersteps, trailersteps;
  midiwide estimateus;
  // The punch's job (rollpunch): the record's file, beside which it is
  // kept, and the job as it goes; whether the roller goes on first (the job
  // says it had not gone on past the last increment punched).
  std::string target;
  jobstate job;
  bool feedfirst;
};

// Reads the record and its sizes file (the record refused when rollini
// check finds an error in it with those sizes, its report on standard
// error; the motors' ramps), and the song, plans it with the options, and
// begins the run's walk at --from. To punch: the record's lock taken first
// and held to the end of the run, a punch line needed, the job read
// (--resume: the roll it names, whose song, record and options must be this
// run's, from its first increment not fully punched; else none may be
// there). Returns the exit status, 0 when the run can go on: 2 after the
// message when one of them cannot be read, the song has no note-on to punch
// or cannot be planned, or --from lies beyond the roll; 1 when rollini check
// warns of a likely slip of units in the record, or the --increment given is
// one, and --force was not (slipsallowed: said in either case).
int songprepare(const songoptions &opt, songsetup *s);

// Runs it on ports already opened, with the signal handlers installed and
// the guard started: the plan's summary, a key to start (on a terminal; to
// resume, the question whether the carriage and the paper are where the
// run stopped), the motion, the summary at the end. Returns the exit
// status: 0 when done, 1 when it ended early (a key or Ctrl-C: after the
// move under way, or to punch after the current punch and the carriage
// back at the baseline; a second one, Ctrl-Z to punch, lost output, a dead
// timer, a job that cannot be written: at once), 128 + the signal number
// after another stop signal.
int songrun(songsetup &s);

#endif  // PUNCH_SONGRUN_H_
