// A question to the operator between the machine's moves (or before the
// first): a line of an answer read in the terminal's normal mode, and the
// questions answered yes or no.
#ifndef MACHINE_QUESTION_H_
#define MACHINE_QUESTION_H_

#include <string>

// One line of an answer, without its line end: false when nothing came (the
// input ended, a request or a stop signal cut the wait); before is the
// number of requests when the question was asked. Input that is not a
// terminal, which echoes nothing, is printed as if typed; on a terminal a
// question cut short gets its line end.
bool readanswer(std::string *answer, int before);

// s without the blanks, tabs and carriage returns it starts and ends with.
std::string trimmed(const std::string &s);

// Asks question (its text, with "[y/n] " at its end) until y or n is
// answered: 'y', 'n', or 0 when the question was cut short or the input
// ended. The caller puts the terminal into its normal mode (movequestion)
// when the moves have begun.
char askyesno(const char *question);

#endif  // MACHINE_QUESTION_H_
