// The command lines of rollpunch and rollpunch-sim.
//
//   rollpunch SONG.mid [FILE] [the plan's options] [--half] [--from INCREMENT]
//             [--force] [--port ADDR | --parport DEV] [--timer pit|clock]
//   rollpunch --resume SONG.mid [FILE] [the same options as the job's] [...]
//   rollpunch --dry-run SONG.mid [FILE] [the plan's options] [--half] [--from N] [...]
//   rollpunch --help | --version
//   rollpunch-sim the same, with [--vcd FILE] [--dead-timer] [--virtual-time]
//             for --port and --parport
//
// FILE is the setup record, roll.ini unless given.
#ifndef PUNCH_PUNCHOPTIONS_H_
#define PUNCH_PUNCHOPTIONS_H_

#include <cstdint>
#include <string>

#include "plan.h"
#include "songrun.h"
#include "timer.h"

struct punchoptions {
  bool help = false;
  bool version = false;
  bool portgiven = false;  // --port
  uint16_t port = 0;
  std::string parport;  // --parport as given, "" when not
  timerkind timer = timerpit;
  std::string vcd;           // rollpunch-sim: --vcd FILE
  bool deadtimer = false;    // rollpunch-sim: the timer's clock stopped
  bool virtualtime = false;  // rollpunch-sim: --virtual-time
  bool dryrun = false;       // --dry-run: the motion, the punch never fired
  bool resume = false;       // --resume: the job's roll gone on with
  bool half = false;         // --half
  uint64_t from = 0;         // --from INCREMENT
  planoptions plan;          // the plan's options (plancmdline.h)
  std::string song, record;  // the operands; record is roll.ini unless given
};

// Which program's options are parsed.
enum punchprogram { punchhardware, punchsim };

// Parses argv by the table of options (a row each, with the programs that
// take it and its help; the plan's rows are the plan's own). On an unknown
// or malformed argument returns false with a one-line message (without the
// program name or line end) in error; opts is then not to be used.
bool punchoptionsparse(int argc, const char *const *argv, punchprogram which,
                       punchoptions *opts, std::string *error);

// The program's help: its usage lines, then a line or more for each option
// it takes, from the table.
std::string punchoptionshelp(punchprogram which);

// The start of both programs' main: parses argv into opts and looks at the
// files it names that the run writes (--vcd). A bad command line prints the
// message and "Try 'PROGRAM --help' for more information." on stderr and
// gives status 2; --help and --version print on stdout and give status 0.
// Returns true when the program goes on, else false with the exit status in
// status.
bool punchoptionstake(int argc, char **argv, punchprogram which, punchoptions *opts,
                      int *status);

// What the song's run takes of the options.
songoptions punchoptionssong(const punchoptions &opts);

#endif  // PUNCH_PUNCHOPTIONS_H_
