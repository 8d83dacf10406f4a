// The roll a plan punches, seen from above, as an SVG picture: the edge on
// the left, the song's start at the top, one circle a punch.
#ifndef ROLLINI_PLANSVG_H_
#define ROLLINI_PLANSVG_H_

#include <cstddef>
#include <cstdio>

#include "midi.h"
#include "plan.h"

const size_t svgbars = 100000;  // bar lines are drawn for the first bars only

// Writes to out the picture of plan, the plan of song on rec with opt as
// plansong made it; the punches come from walks of the plan, one for each
// kind, in the order of the groups. Every punch is a circle
// centred at (its hole's distance, its increment x the roller steps) in the
// roll's own units, carriage steps across and roller steps along; margins,
// labels and the scale to millimetres (with opt.mm) come from a transform.
void plansvg(FILE *out, const char *songname, const char *recordname,
             const midisong &song, const unsigned char *rec, const planresult &plan,
             const planoptions &opt);

#endif  // ROLLINI_PLANSVG_H_
