// The setup record at a glance: every setting with the editor's label and its
// value as the editor shows it, then the holes in use as a table.
#ifndef ROLLINI_SHOWTEXT_H_
#define ROLLINI_SHOWTEXT_H_

#include <string>

// The text that "rollini show" prints for rec. A value outside the range the
// editor accepts is followed by "  (outside LO to HI)". The table lists holes
// 1 to the count, never past hole 128: each hole's note with its name (middle
// C, 60, is C4), and its distance.
std::string showtext(const unsigned char *rec);

#endif  // ROLLINI_SHOWTEXT_H_
