// The command lines of steptest and steptest-sim.
//
//   steptest [--port ADDR | --parport DEV] [--timer pit|clock]
//   steptest --list
//   steptest --help
//   steptest-sim [--timer pit|clock] [--vcd FILE] [--dead-timer]
//   steptest-sim --help
#ifndef STEPTEST_OPTIONS_H_
#define STEPTEST_OPTIONS_H_

#include <cstdint>
#include <string>

#include "timer.h"

struct steptestoptions {
  bool help;
  bool list;
  bool portgiven;  // --port
  uint16_t port;
  std::string parport;  // --parport as given, "" when not
  timerkind timer;
  std::string vcd;  // steptest-sim: --vcd FILE
  bool deadtimer;   // steptest-sim: the timer's clock stopped
};

// Which program's options are parsed.
enum optionsfor { optionshardware, optionssim };

// Parses argv. On an unknown or malformed argument returns false with a
// one-line message (without the program name or line end) in error; opts is
// then not to be used.
bool parseoptions(int argc, const char *const *argv, optionsfor which,
                  steptestoptions &opts, std::string &error);

// The start of both programs' main: parses argv into opts. A bad command line
// prints the message and the usage line on stderr and gives status 2;
// --help prints the help and gives status 0. Returns true when the program
// goes on, else false with the exit status in status.
bool takeoptions(int argc, char **argv, optionsfor which, steptestoptions &opts,
                 int &status);

#endif  // STEPTEST_OPTIONS_H_
