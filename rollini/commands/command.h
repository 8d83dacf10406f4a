// A rollini command (a file each in this folder): its lines of the usage and
// its entry, and what every command does first with its command line.
#ifndef ROLLINI_COMMAND_H_
#define ROLLINI_COMMAND_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cmdline.h"
#include "sizes.h"
#include "units.h"

struct command {
  const char *name;
  // Its lines of the usage: what follows "rollini " in the synopsis (with
  // the blanks of any further line), and its paragraph in the description.
  const char *synopsis;
  const char *description;
  int (*run)(int argc, char **argv);  // argv[0] is the command's name
};

// The commands, in the order the usage lists them.
extern const command showcommand, exportcommand, importcommand, newcommand, setcommand,
    calibratecommand, fitcommand, plancommand, arrangecommand, checkcommand;
extern const command *const commands[];
extern const size_t commandcount;

// The whole usage, for rollini --help.
std::string usage();

// A command's usage, for rollini COMMAND --help: its synopsis, its
// paragraph, the lines of its options (their help), and where to read on.
std::string usageof(const command &c, const std::vector<cmdoption> &options);

// --mm C,R, which the commands that show lengths take, with its help.
extern const cmdoption mmoption;

// A wrong command line of the command named command: "rollini: COMMAND:
// message" and "Try 'rollini COMMAND --help' for more information." on
// standard error. Returns 2, the status of a wrong command line.
int commandusage(const char *command, const std::string &message);

// What a command's operands are: least to most of them, the first one
// named operand in the message when it is missing, and which one names the
// record, which is never standard input.
struct operands {
  int least, most;
  const char *first;
  int record;
};

// Parses the command line of the command argv[0] by its options: a wrong
// one, or too few or too many operands, brings the usage error (status 2);
// --help the command's usage (status 0). Returns true when the command goes on, else
// false with the status in *status.
bool takecommandline(int argc, char **argv, const std::vector<cmdoption> &options,
                     const operands &o, cmdline *line, int *status);

// Reads --mm C,R, the option at option, into *mm when it was given; for a
// bad value prints the usage error naming command and returns false.
bool takemm(const cmdline &line, int option, const char *command, planscale *mm);

// Reads --hole MM, the punch's hole across: millimetres as a sizes file
// holds them, or a length in inches ("0.0625in"). holefault says what is
// wrong with one that readhole refuses, as a message has it after "--hole ":
// "0: a size must be above 0", "100in (2540 mm): at most 1000 mm".
bool readhole(const std::string &text, uint64_t *pm);
std::string holefault(const std::string &text);

// The record a command works on: the operand at, or roll.ini.
const char *recordoperand(const cmdline &line, size_t at);

// After a change of the record at path is saved: check's findings that the
// change caused (checkcaused: before, nullptr for a new record, and after,
// each with its sizes), each as check writes it after "rollini: ", but those
// of a value outside what the editor accepts when outsidesaid (import said
// them at their lines). Returns the status: 1 when it caused any, else 0.
int changechecked(const char *path, const unsigned char *before,
                  const machinesizes &sizesbefore, const unsigned char *after,
                  const machinesizes &sizesafter, bool outsidesaid = false);

#endif  // ROLLINI_COMMAND_H_
