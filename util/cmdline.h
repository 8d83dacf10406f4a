// The command lines of the four programs (rollsetup, rollini and its
// commands, steptest, steptest-sim), as GNU programs take them: an option is
// "--name" or "--name=value"; one that needs a value takes the next word when
// it has no "="; one whose value is a number that may be left out takes the
// next word only when that is a number ("--latency 30", "--latency"). "--"
// ends the options; "-" alone is an operand (standard input, where a song or
// a text is read). Options may come before, between and after the operands.
//
// The same rules in every program: "-h" is "--help"; an option given twice
// counts as given last (its last value counts); a wrong command line gets one
// line naming the fault, a line pointing to --help, and status 2.
#ifndef UTIL_CMDLINE_H_
#define UTIL_CMDLINE_H_

#include <cstdint>
#include <string>
#include <vector>

// What an option takes.
enum cmdtakes {
  takesnothing,
  takesvalue,   // the rest after "=", or the next word
  takesnumber,  // the rest after "=", or the next word when it is a number; or nothing
};

// One option a command takes, and how its help shows it.
struct cmdoption {
  const char *name;  // with its dashes: "--transpose"
  cmdtakes takes;
  const char *value = nullptr;  // its value as the help names it ("N", "[SECONDS]")
  // What it does, for the help: its lines without their indent, "\n" between
  // them; nullptr for an option the help does not list.
  const char *help = nullptr;
};

// An option as it was given.
struct cmdgiven {
  int option;         // index into the command's table
  std::string value;  // empty for an option given without one
  bool hasvalue;
};

struct cmdline {
  bool help = false;              // -h or --help, which every table has
  std::vector<cmdgiven> options;  // in the order given
  std::vector<std::string> operands;
};

// Splits the count words at words by the table, which leaves out -h and
// --help: the parser takes those itself. Returns false on an unknown option,
// an option without the value it needs or a value given to an option that
// takes none, with the fault in error as a line without the program's name
// or a line end ("unknown option '--loud'"); line is then incomplete.
bool parsecmdline(int count, const char *const *words,
                  const std::vector<cmdoption> &table, cmdline *line, std::string *error);

// The value of the last time option (an index into the table) was given, or
// nullptr when it was not.
const std::string *cmdvalue(const cmdline &line, int option);

// Whether option was given at all.
bool cmdhas(const cmdline &line, int option);

// Reads a whole decimal number, an optional sign and digits, from lo to hi
// into *value (any number of digits: a number past hi is out of range
// however long).
bool cmdnumber(const std::string &text, int64_t lo, int64_t hi, int64_t *value);

// Prints "PROGRAM: message" and "Try 'PROGRAM --help' for more information."
// on standard error and returns 2, the status of a wrong command line.
int cmdusage(const char *program, const std::string &message);

// Prints "PROGRAM (rollpunch) VERSION" on standard output; returns 0, or 1
// when standard output cannot be written.
int cmdversion(const char *program);

// Prints text on standard output, for --help; the status as cmdversion's.
int cmdhelp(const char *program, const char *text);

// The lines of the help that show option: "  --name VALUE" and its help
// from column 20 (on a line of its own after a name and value too long for
// that), each further line of the help at column 20. Nothing for an option
// without help.
std::string cmdhelpof(const cmdoption &option);

// The lines of every option of table, in its order.
std::string cmdhelpof(const std::vector<cmdoption> &table);

#endif  // UTIL_CMDLINE_H_
