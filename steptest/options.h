// The command lines of steptest and steptest-sim.
//
//   steptest [--port ADDR | --parport DEV] [--timer pit|clock] [--record FILE]
//   steptest --latency [SECONDS] [--port ADDR | --parport DEV] [--timer pit|clock]
//            [--period TICKS] [--record FILE] [--histogram FILE]
//   steptest --list | --help | --version
//   steptest-sim [--timer pit|clock] [--vcd FILE] [--dead-timer] [--record FILE]
//   steptest-sim --latency [SECONDS] [the same and --period, --histogram]
//   steptest-sim --help | --version
//
// An option's value follows it as the next argument or after "=" (--port
// 0x378, --port=0x378); --latency takes SECONDS only as "--latency=N" or as
// the next argument when that is a number.
#ifndef STEPTEST_OPTIONS_H_
#define STEPTEST_OPTIONS_H_

#include <cstdint>
#include <string>

#include "timer.h"

// The latency test's length and wait unless the command line says.
constexpr int64_t latencydefaultseconds = 60;
constexpr int32_t latencydefaultperiod = 1193;  // ticks, about 1 ms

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
};

// Which program's options are parsed.
enum optionsfor { optionshardware, optionssim };

// Parses argv. On an unknown or malformed argument returns false with a
// one-line message (without the program name or line end) in error; opts is
// then not to be used.
bool parseoptions(int argc, const char *const *argv, optionsfor which,
                  steptestoptions &opts, std::string &error);

// The start of both programs' main: parses argv into opts. A bad command line
// prints the message and "Try 'PROGRAM --help' for more information." on
// stderr and gives status 2; --help prints the help and --version the
// version on stdout and give status 0. Returns true when the program goes
// on, else false with the exit status in status.
bool takeoptions(int argc, char **argv, optionsfor which, steptestoptions &opts,
                 int &status);

#endif  // STEPTEST_OPTIONS_H_
