// The two prompt forms of the setup editor: the small prompt for the
// single-byte fields and getlong for the long ones. Both show the current
// value in brackets, keep it on an empty answer, and otherwise check the
// number typed against the field's range, asking again until it is accepted.
#ifndef ROLLSETUP_PROMPT_H_
#define ROLLSETUP_PROMPT_H_

#include <cstdint>
#include <cstdio>

#include "settings.h"

// Where answers come from and prompts go: standard input and output, unless
// a test points them elsewhere.
extern FILE *answers;
extern FILE *screen;

// The record as the line at the end of input names it: "roll.ini" unless
// this names another (shown must stay valid).
void promptrecord(const char *shown);

// An answer holds at most 79 characters.
const int inputsize = 80;

// Reads one answer line into input: the line end ("\n" or "\r\n") is removed,
// only the first 79 characters are kept and the rest of a longer line is read
// and dropped. A last line without a line end is still an answer. Returns the
// answer's length. At the end of input, with no answer to give, the run ends:
// a line saying so ("End of input : roll.ini not updated") is printed and the
// program exits with status 1 before anything has been saved.
int readanswer(char input[inputsize]);

enum parseresult {
  parsedok,
  parsednone,      // no digits: the answer holds no number
  parsedoverflow,  // more digits than the width holds
};

// Reads a decimal number from the start of input the way "%d" or "%ld" do:
// white space skipped, an optional sign, then digits up to the first
// non-digit; anything after them is ignored. bits is the width of the result,
// 16 or 32; a number outside it is parsedoverflow rather than wrapped.
parseresult parsenumber(const char *input, int bits, int32_t *z);

// The small prompt, for a byte setting or a hole's note (hole 1 to 128, else
// 0): prints s.prompt with the shown value (the byte plus s.bias), after the
// hole number for a hole. The answer is read as a 16-bit number; s.min to
// s.max is stored minus the bias, anything else brings the range message
// and the prompt again.
void getbyte(const setting &s, int hole);

// The long prompt, for a long setting or a hole's distance: "message
// [value] : " with s.prompt as the message; the answer is read as a 32-bit
// number and checked and stored as in getbyte.
void getlong(const setting &s, int hole);

#endif  // ROLLSETUP_PROMPT_H_
