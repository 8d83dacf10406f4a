// The hole table's sanity: what would make a roll punch wrong (errors) and
// what is most often a typing slip (warnings).
#ifndef ROLLINI_CHECK_H_
#define ROLLINI_CHECK_H_

#include <string>
#include <vector>

#include "sizes.h"

struct finding {
  bool error;  // else a warning
  std::string text;
  bool slip = false;  // a warning of a likely slip of units
};

// The findings about rec, a 670-byte record, errors first. Errors: a setting
// outside what the editor accepts (the count, a hole's note or distance
// among them); the baseline beyond the carriage movement limit; two holes at
// the same distance; a distance beyond the carriage movement limit; with the
// sizes of a carriage step and of the hole known, neighbouring holes whose
// centres are closer than the hole is wide (the punches overlap) and holes
// whose punch reaches past the paper's width (sizes.paper, or the carriage
// movement limit), one finding for them all; a pedal's hole (sustainhole,
// softhole) past the holes in use, or both pedals on one hole (a pedal's
// hole plays no note: its note takes no part in the checks). Warnings,
// the likely slips of units: a step time under 50 us or over 1 s, an
// increment time under 10 ms or over 10 s, a punch time under 100 us or over
// 1 s; the motors' ramps of the sizes that do not work as set (a start
// without an acceleration or an acceleration without a start, a start
// shorter than the motor's step time, an acceleration with which a move of
// the carriage's span does not reach its step time); then the same note on
// two holes, a note or a distance below the one of the hole before,
// neighbouring holes under 5 steps apart. Only holes in
// use (1 to the count, at most 128) are checked, and a value already in an
// error or in a repeat takes no part in the later checks, so one slip makes
// one finding; the neighbours too close make one finding for them all.
std::vector<finding> checkrecord(const unsigned char *rec,
                                 const machinesizes &sizes = machinesizes());

// The warnings of a likely slip of units among findings, as checktext writes
// them, without the summary: what plan says about a record it plans on.
std::string checkwarnings(const char *recordname, const std::vector<finding> &findings);

// "rollini check"'s report: one line for each finding, then a summary.
std::string checktext(const char *recordname, const unsigned char *rec,
                      const std::vector<finding> &findings);

#endif  // ROLLINI_CHECK_H_
