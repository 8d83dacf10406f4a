// The plan's options on a command line: one table for every command that
// plans a song (rollini fit, plan and arrange, steptest --song), each row
// with its name, its value, its help and its limits, and one reader, so that
// the same words give the same plan everywhere. A command takes the rows it
// names; a new option of the plan is a row here, a case of planopttake and
// a line of each man page that lists the plan's options.
#ifndef ROLLINI_PLANCMDLINE_H_
#define ROLLINI_PLANCMDLINE_H_

#include <string>
#include <vector>

#include "cmdline.h"
#include "plan.h"
#include "sizes.h"

// The rows, in the order the help lists them.
enum planopt {
  planopttranspose,
  planoptchannel,
  planoptfold,
  planoptminrepeat,
  planoptincrement,
  planoptheld,
  planoptstruck,
  planoptchain,
  planoptkeepclose,  // arrange's: the punches too close kept
  planoptforce,      // arrange's and the song's: a record with a slip of units used
  planoptcount
};

// Each row's name, value and help.
extern const cmdoption planopts[planoptcount];

// The rows each command takes, a bit (1 << row) for each.
constexpr unsigned planoptsfit = 1u << planopttranspose | 1u << planoptchannel;
constexpr unsigned planoptsplan =
    planoptsfit | 1u << planoptfold | 1u << planoptminrepeat | 1u << planoptincrement |
    1u << planoptheld | 1u << planoptstruck | 1u << planoptchain;
constexpr unsigned planoptsarrange =
    planoptsplan | 1u << planoptkeepclose | 1u << planoptforce;
constexpr unsigned planoptssong = planoptsplan | 1u << planoptforce;  // steptest --song

// Appends the rows of set to table, in their order. Returns the index in
// table of the first; planoptsread takes it.
int planoptsadd(std::vector<cmdoption> *table, unsigned set);

// How many rows set has.
constexpr int planoptsin(unsigned set) {
  int n = 0;
  for (int k = 0; k < planoptcount; k++) {
    n += (set & 1u << k) != 0 ? 1 : 0;
  }
  return n;
}

// The table of a command: the rows of set, then its own options (the first
// at planoptsin(set)).
std::vector<cmdoption> planoptswith(unsigned set, const std::vector<cmdoption> &own);

// The row that the n-th of the rows of set is (0 for the first).
int planoptnth(unsigned set, int n);

// Reads the value given to row into *opt (a flag's value is ""). False, with
// the fault as one line without the program's name ("--transpose takes a
// number from -24 to 24, not 'x'"), when the value is not one it takes.
// --min-repeat takes a number of increments, or the bridge of paper a
// repeat leaves as a length ("2.8mm": opt->minbridge, which planbridge turns
// into increments once the sizes are known); --increment a time with its
// unit as rollini set takes it (us, the default, ms or s), or the paper's
// speed (mm/s, tempoN: opt->incrementspeed, which planspeed turns into a
// time); the one given last counts.
bool planopttake(int row, const std::string &value, planoptions *opt, std::string *error);

// Reads into *opt every row of set that line gives, in the order given;
// table's rows of set begin at first (planoptsadd). False with the fault, as
// planopttake gives it.
bool planoptsread(const cmdline &line, int first, unsigned set, planoptions *opt,
                  std::string *error);

// With --min-repeat given as a length, the minimum repeat in increments it
// makes with the roller steps of rec and the sizes (those of the file
// sizesname names). False, with why as one line ("--min-repeat 2.8mm needs
// holemm, the punch's hole across, which roll.mm does not give (rollini
// calibrate)"), when the sizes lack the roller step or the hole.
bool planbridge(planoptions *opt, const machinesizes &sizes, const unsigned char *rec,
                const std::string &sizesname, std::string *why);

// With --increment given as the paper's speed, the increment time it makes
// with the roller steps of rec and the sizes (those of the file sizesname
// names), into opt->increment. False, with why as one line ("--increment
// tempo70 needs rollermm, the millimetres of a roller step, which roll.mm
// does not give (...)"), when the sizes lack the roller step or the time is
// past 1 to 1000000000 us.
bool planspeed(planoptions *opt, const machinesizes &sizes, const unsigned char *rec,
               const std::string &sizesname, std::string *why);

#endif  // ROLLINI_PLANCMDLINE_H_
