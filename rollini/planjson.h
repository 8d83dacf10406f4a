// "rollini plan --json": the report as one JSON object, its keys listed in
// rollini(1).
#ifndef ROLLINI_PLANJSON_H_
#define ROLLINI_PLANJSON_H_

#include <string>

#include "midi.h"
#include "plan.h"

// The report of plan as plantext's, as JSON.
std::string planjson(const char *songname, const char *recordname, const midisong &song,
                     const unsigned char *rec, const planresult &plan,
                     const planoptions &opt);

#endif  // ROLLINI_PLANJSON_H_
