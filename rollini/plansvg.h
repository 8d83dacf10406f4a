// The roll a plan punches, seen from above, as an SVG picture: the edge on
// the left, the song's start at the top, one circle a punch.
#ifndef ROLLINI_PLANSVG_H_
#define ROLLINI_PLANSVG_H_

#include <cstddef>
#include <string>

#include "midi.h"
#include "plan.h"

const size_t svgbars = 100000;  // bar lines are drawn for the first bars only

// The picture of plan, made from song on rec. Every punch is a circle
// centred at (its hole's distance, its increment x the roller steps) in the
// roll's own units, carriage steps across and roller steps along; margins,
// labels and the scale to millimetres (with opt.mm) come from a transform.
std::string plansvg(const char *songname, const char *recordname, const midisong &song,
                    const unsigned char *rec, const planresult &plan,
                    const planoptions &opt);

#endif  // ROLLINI_PLANSVG_H_
