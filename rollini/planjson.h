// "rollini plan --json": the report as one JSON object, its keys listed in
// rollini(1).
#ifndef ROLLINI_PLANJSON_H_
#define ROLLINI_PLANJSON_H_

#include <cstdio>

#include "midi.h"
#include "plan.h"

// Writes to out the report of plan as plantext does, as JSON.
void planjson(FILE *out, const char *songname, const char *recordname,
              const midisong &song, const unsigned char *rec, const planresult &plan,
              const planoptions &opt);

#endif  // ROLLINI_PLANJSON_H_
