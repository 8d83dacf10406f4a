// The setup record at a glance: every setting with the editor's label and its
// value as the editor shows it, then the holes in use as a table.
#ifndef ROLLINI_SHOWTEXT_H_
#define ROLLINI_SHOWTEXT_H_

#include <string>

#include "sizes.h"

// The text that "rollini show" prints for rec. A value outside the range the
// editor accepts is followed by "  (outside LO to HI)". The table lists holes
// 1 to the count, never past hole 128: each hole's note with its name (middle
// C, 60, is C4), and its distance.
//
// With sizes known (from the file sizesname): the baseline, the carriage
// movement limit and each hole's distance also in millimetres (a carriage
// step's size known), the increment's length in millimetres and the paper's
// speed in mm/s with its player-piano tempo (a roller step's), and a line of
// the sizes before the table; and a line on how its rolls play (notes held,
// the pedals' holes) when the sizes file says.
std::string showtext(const unsigned char *rec, const machinesizes &sizes = machinesizes(),
                     const char *sizesname = "roll.mm");

#endif  // ROLLINI_SHOWTEXT_H_
