// The hole table's sanity: what would make a roll punch wrong (errors) and
// what is most often a typing slip (warnings).
#ifndef ROLLINI_CHECK_H_
#define ROLLINI_CHECK_H_

#include <string>
#include <vector>

#include "sizes.h"

// The shortest step time that is no likely slip of units, in us: under it,
// over 20000 steps a second, most often milliseconds typed as microseconds.
// The motor test's step times are held to it too.
const int64_t checkstepleastus = 50;

struct finding {
  bool error;  // else a warning
  std::string text;
  bool slip = false;     // a warning of a likely slip of units
  bool outside = false;  // an error of a value outside what the editor accepts
};

// The findings about rec, a 670-byte record, errors first. Errors: a setting
// outside what the editor accepts (the count, a hole's note or distance
// among them); the baseline beyond the carriage movement limit; where the
// holes lie, one finding for each kind, a hole in the first it has: a
// distance beyond the carriage movement limit, with the sizes of a carriage
// step and of the hole known a punch reaching past that limit, or past the
// paper's width (sizes.paper, when known), a distance inside the baseline,
// with those sizes a punch reaching past the paper's edge (a limit below
// every hole is one finding, with the baseline beyond it); two holes at the
// same distance; with the sizes known, neighbouring holes whose centres are
// closer than the hole is wide (the punches overlap); a pedal's hole
// (sustainhole, softhole) past the holes in use, or both pedals on one hole
// (a pedal's hole plays no note: its note takes no part in the checks).
// Warnings, the likely
// slips of units: a step time under 50 us or over 1 s, an increment time
// under 10 ms or over 10 s, a punch time under 100 us or over 1 s; the
// motors' ramps of the sizes that do not work as set (a start without an
// acceleration or an acceleration without a start, a start shorter than the
// motor's step time, an acceleration with which a move of the carriage's
// span does not reach its step time); then the same note on two holes, a
// note or a distance below the one of the hole before (one finding each),
// neighbouring holes under 5 steps apart. Only holes in use (1 to the count,
// at most 128) are checked, and a value already in an error or in a repeat
// takes no part in the later checks, so one slip makes one finding; the
// neighbours too close make one finding for them all.
std::vector<finding> checkrecord(const unsigned char *rec,
                                 const machinesizes &sizes = machinesizes());

// The warnings of a likely slip of units among findings, as checktext writes
// them, without the summary: what plan says about a record it plans on.
std::string checkwarnings(const char *recordname, const std::vector<finding> &findings);

// The warning of a likely slip of units for a time given for one run in
// place of the record's setting at offset, such as --increment US for the
// increment time: check's thresholds for that setting, the words naming the
// option ("--increment 63 us is under 10 ms, ..."). None when it is no slip.
std::vector<std::string> checkoption(int offset, int64_t us, const char *name);

// Whether a program may run or write what rec holds, with check's findings
// about it (errors refused before) and increment, the --increment given in
// place of its increment time (0: none): not with a likely slip of units in
// either unless force. Said in either case, as plan says them: *record gets
// check's lines of the record's slips ("roll.ini: warning: ..."), *options
// the words of the option's, one a line, for the program to put after its
// name and "warning: ". The one refusal that arrange, the motor test's
// --song and the punch share.
bool slipsallowed(const char *recordname, const std::vector<finding> &findings,
                  uint64_t increment, bool force, std::string *record,
                  std::vector<std::string> *options);

// What a change of a record caused: the findings about after, with its
// sizes, that before, with its sizes, did not have (compared by their
// text); before is nullptr for a record that is new. In check's order.
std::vector<finding> checkcaused(const unsigned char *before,
                                 const machinesizes &sizesbefore,
                                 const unsigned char *after,
                                 const machinesizes &sizesafter);

// One line for each finding, as check writes it: "roll.ini: warning: ...".
std::string checklines(const char *recordname, const std::vector<finding> &findings);

// "rollini check"'s report: one line for each finding, then a summary.
std::string checktext(const char *recordname, const unsigned char *rec,
                      const std::vector<finding> &findings);

#endif  // ROLLINI_CHECK_H_
