// The two prompt forms of the setup editor: the small prompt for the four
// single-byte settings and getlong for the long ones. Both show the current
// value in brackets, keep it on an empty answer, and otherwise check the
// number typed against its range, asking again until it is accepted.
#ifndef SETUP_PROMPT_H_
#define SETUP_PROMPT_H_

#include <cstdint>
#include <cstdio>

// Where answers come from and prompts go: standard input and output, unless
// a test points them elsewhere.
extern FILE *answers;
extern FILE *screen;

// An answer holds at most 79 characters.
const int inputsize = 80;

// Reads one answer line into input: the line end ("\n" or "\r\n") is removed,
// only the first 79 characters are kept and the rest of a longer line is read
// and dropped. A last line without a line end is still an answer. Returns the
// answer's length. At the end of input, with no answer to give, the run ends:
// a line saying so is printed and the program exits with status 1 before
// anything has been saved.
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

// The small prompt: prints format with the stored byte at address plus bias
// ("%d"); a format for a hole takes the hole number first (hole > 0). Accepts
// lo to hi and stores the number minus bias; else prints rangemessage.
void getbyte(const char *format, int hole, int address, int bias, int lo, int hi,
             const char *rangemessage);

// The long prompt: "message [value] : ", accepting 1 to 1,000,000,000.
void getlong(const char *message, int address);

#endif  // SETUP_PROMPT_H_
