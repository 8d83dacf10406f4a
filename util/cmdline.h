// The command lines of rollini's commands and of rollsetup, as GNU programs
// take them: an option is "--name" or "--name=value", and one that takes a
// value takes the next word when it has no "="; "--" ends the options; "-"
// alone is an operand (standard input, where a song or a text is read).
// Options may come before, between and after the operands. A wrong command
// line gets one line naming the fault, a line pointing to --help, and
// status 2.
#ifndef UTIL_CMDLINE_H_
#define UTIL_CMDLINE_H_

#include <string>
#include <vector>

// One option a command takes.
struct cmdoption {
  const char *name;  // with its dashes: "--transpose", or "-h"
  bool takesvalue;
};

// An option as it was given.
struct cmdgiven {
  int option;         // index into the command's table
  std::string value;  // empty for an option that takes none
};

struct cmdline {
  std::vector<cmdgiven> options;  // in the order given
  std::vector<std::string> operands;
};

// Splits the count words at words by the table. Returns false on an unknown
// option, an option without its value or a value given to an option that
// takes none, with the fault in error as a line without the program's name
// or a line end ("unknown option '--loud'"); line is then incomplete.
bool parsecmdline(int count, char *const *words, const std::vector<cmdoption> &table,
                  cmdline *line, std::string *error);

// The value of the last time option (an index into the table) was given, or
// nullptr when it was not.
const std::string *cmdvalue(const cmdline &line, int option);

// Whether option was given at all.
bool cmdhas(const cmdline &line, int option);

// Prints "PROGRAM: message" and "Try 'PROGRAM --help' for more information."
// on standard error and returns 2, the status of a wrong command line.
int cmdusage(const char *program, const std::string &message);

// Prints "PROGRAM (rollpunch) VERSION" on standard output; returns 0, or 1
// when standard output cannot be written.
int cmdversion(const char *program);

// Prints text on standard output, for --help; the status as cmdversion's.
int cmdhelp(const char *program, const char *text);

#endif  // UTIL_CMDLINE_H_
