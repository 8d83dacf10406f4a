// "rollini plan"'s report as text.
#ifndef ROLLINI_PLANTEXT_H_
#define ROLLINI_PLANTEXT_H_

#include <string>

#include "midi.h"
#include "plan.h"

// The report of plan, made from song (read from songname) on rec (read from
// recordname) with opt.
std::string plantext(const char *songname, const char *recordname, const midisong &song,
                     const unsigned char *rec, const planresult &plan,
                     const planoptions &opt);

#endif  // ROLLINI_PLANTEXT_H_
