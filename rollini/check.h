// The hole table's sanity: what would make a roll punch wrong (errors) and
// what is most often a typing slip (warnings).
#ifndef ROLLINI_CHECK_H_
#define ROLLINI_CHECK_H_

#include <string>
#include <vector>

struct finding {
  bool error;  // else a warning
  std::string text;
};

// The findings about rec, a 670-byte record, errors first. Errors: a setting
// outside what the editor accepts (the count, a hole's note or distance
// among them); two holes at the same distance; a distance beyond the
// carriage movement limit. Warnings: the same note on two holes; a note or a
// distance below the one of the hole before. Only holes in use (1 to the
// count, at most 128) are checked, and a value already in an error or in a
// repeat takes no part in the later checks, so one slip makes one finding.
std::vector<finding> checkrecord(const unsigned char *rec);

// "rollini check"'s report: one line for each finding, then a summary.
std::string checktext(const char *recordname, const unsigned char *rec,
                      const std::vector<finding> &findings);

#endif  // ROLLINI_CHECK_H_
