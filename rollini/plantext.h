// "rollini plan"'s report as text.
#ifndef ROLLINI_PLANTEXT_H_
#define ROLLINI_PLANTEXT_H_

#include <cstdio>
#include <string>

#include "midi.h"
#include "plan.h"

// Writes to out the report of plan, the plan of song (read from songname) on
// rec (read from recordname) with opt, as plansong made it: the figures,
// then each finding as a second walk of the plan finds it. The caller sees
// to out's errors.
void plantext(FILE *out, const char *songname, const char *recordname,
              const midisong &song, const unsigned char *rec, const planresult &plan,
              const planoptions &opt);

// The report's first lines: the song, its note-ons, the roll, the
// increments and the options, then the counts of the plan (plancounts).
std::string plansummary(const char *songname, const char *recordname,
                        const midisong &song, const unsigned char *rec,
                        const planresult &plan, const planoptions &opt);

// The counts of the plan, a line each: punched (folded), merged, missing,
// too close.
std::string plancounts(const planresult &plan);

// The roll's line: its increments, roller steps, punches and holes used.
std::string planroll(const planresult &plan, const unsigned char *rec);

#endif  // ROLLINI_PLANTEXT_H_
