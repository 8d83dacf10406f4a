// "rollini plan"'s report as text.
#ifndef ROLLINI_PLANTEXT_H_
#define ROLLINI_PLANTEXT_H_

#include <cstdio>

#include "midi.h"
#include "plan.h"

// Writes to out the report of plan, the plan of song (read from songname) on
// rec (read from recordname) with opt, as plansong made it: the figures,
// then each finding as a second walk of the plan finds it. The caller sees
// to out's errors.
void plantext(FILE *out, const char *songname, const char *recordname,
              const midisong &song, const unsigned char *rec, const planresult &plan,
              const planoptions &opt);

#endif  // ROLLINI_PLANTEXT_H_
