// The command lines of steptest and steptest-sim.
//
//   steptest [--port ADDR | --parport DEV] [--timer pit|clock] [--record FILE]
//   steptest --latency [SECONDS] [--port ADDR | --parport DEV] [--timer pit|clock]
//            [--period TICKS] [--record FILE] [--histogram FILE]
//   steptest --travel [ROUNDS] [--measure] [--sweep [--accel]] [--steps N]
//            [--step-time TICKS] [--half] [--record FILE] [--port ADDR | --parport DEV]
//            [--timer pit|clock]
//   steptest --feed INCREMENTS [--steps N] [--step-time TICKS] [--half] [--record FILE]
//            [the same port and timer]
//   steptest --song SONG.mid --record FILE [--transpose N] [--channel N] [--fold]
//            [--min-repeat K | Bmm] [--increment US] [--from INCREMENT] [--half]
//            [the same port and timer]
//   steptest --list | --help | --version
//   steptest-sim [--timer pit|clock] [--vcd FILE] [--dead-timer] [--record FILE]
//   steptest-sim --latency [SECONDS] [the same and --period, --histogram]
//   steptest-sim --travel ... | --feed ... | --song ... [--timer, --vcd,
//                --dead-timer, --virtual-time]
//   steptest-sim --help | --version
//
// An option's value follows it as the next argument or after "=" (--port
// 0x378, --port=0x378); --latency takes SECONDS only as "--latency=N" or as
// the next argument when that is a number.
#ifndef STEPTEST_OPTIONS_H_
#define STEPTEST_OPTIONS_H_

#include <cstdint>
#include <string>

#include "plan.h"
#include "songrun.h"
#include "timer.h"

// The latency test's length and wait unless the command line says.
constexpr int64_t latencydefaultseconds = 60;
constexpr int32_t latencydefaultperiod = 1193;  // ticks, about 1 ms

// The largest --travel ROUNDS and --feed INCREMENTS, and --steps N (the
// record's own largest count of steps).
constexpr int64_t motionmaxcount = 1000000;
constexpr int64_t motionmaxsteps = 1000000000;

struct steptestoptions {
  bool help;
  bool version;
  bool list;
  bool portgiven;  // --port
  uint16_t port;
  std::string parport;  // --parport as given, "" when not
  timerkind timer;
  bool timergiven;        // --timer
  std::string record;     // --record FILE: the step times from that record
  bool latency;           // --latency: the latency test instead of the tests
  int64_t seconds;        // its length
  int32_t period;         // --period: its wait in ticks
  std::string histogram;  // --histogram FILE
  std::string vcd;        // steptest-sim: --vcd FILE
  bool deadtimer;         // steptest-sim: the timer's clock stopped
  // The machine's own motion.
  bool travel;       // --travel [ROUNDS]: out and back
  int64_t rounds;    // its rounds, 1 unless given
  int64_t feed;      // --feed INCREMENTS, 0 when not given
  int64_t steps;     // --steps N, 0 when not given
  int32_t steptime;  // --step-time TICKS, 0 when not given
  bool half;         // --half: half steps
  bool measure;      // --measure
  bool sweep;        // --sweep
  bool accel;        // --accel: the sweep of the acceleration
  bool virtualtime;  // steptest-sim: --virtual-time
  // A song's motion: --song SONG.mid with the plan's options (one table,
  // plancmdline.h) and --from.
  std::string song;  // "" when not given
  planoptions plan;
  uint64_t from;  // --from INCREMENT, 0
};

// What a song's run takes of the options.
songoptions songoptionsof(const steptestoptions &opts);

// True when the command line asks for the machine's own motion (--travel,
// --feed) rather than the motor test or the latency test.
bool motionasked(const steptestoptions &opts);

// Which program's options are parsed.
enum optionsfor { optionshardware, optionssim };

// Parses argv by the table of options (options.cc: a row each, with the
// programs that take it, its help and its handler; the plan's rows are the
// plan's own). On an unknown or malformed argument returns false with a
// one-line message (without the program name or line end) in error; opts is
// then not to be used.
bool parseoptions(int argc, const char *const *argv, optionsfor which,
                  steptestoptions &opts, std::string &error);

// The program's help: its usage lines, then a line or more for each option
// it takes, from the table.
std::string optionshelp(optionsfor which);

// The start of both programs' main: parses argv into opts. A bad command line
// prints the message and "Try 'PROGRAM --help' for more information." on
// stderr and gives status 2; --help prints the help and --version the
// version on stdout and give status 0. Returns true when the program goes
// on, else false with the exit status in status. No file is looked at.
bool takeoptions(int argc, char **argv, optionsfor which, steptestoptions &opts,
                 int &status);

// The files of the command line looked at, before any work: an output that
// would replace what the run reads is a usage error (status 2), and one that
// cannot be written is refused (status 2, "cannot write FILE: why"). Returns
// true when the program goes on, else false with the status in status. The
// hardware steptest calls it once its privileges are given up, so that it
// looks at no file with privileges its user lacks.
bool takefiles(const steptestoptions &opts, int &status);

#endif  // STEPTEST_OPTIONS_H_
