// The six tests of the motor test, and the two step-time questions before
// them.
#ifndef STEPTEST_SIXTESTS_H_
#define STEPTEST_SIXTESTS_H_

#include <cstdint>
#include <string>

#include "recordtimes.h"

// The entered step times in timer ticks, 0 until read.
extern int32_t carriagetime;
extern int32_t rollertime;

// One stepping test: steps the roll motor (roll) or the carriage by d at
// every step and waits *time ticks after each step (half of it, rounded
// toward zero, when half; read again before every wait), until a key is
// pending (true; the key is left unread) or the program is to end (false: a
// stop signal, lost output, a dead timer). The test for a key before each
// step runs during the wait of the step before, so that it does not lengthen
// the step; a key that comes in a wait's last moment, after its last test,
// ends the test after the next step.
bool stepuntilkey(bool roll, int d, const int32_t *time, bool half);

// The line before the questions when the step times come from a record:
// that the answers shown are its microseconds converted to ticks.
std::string recordanswers(const recordtimes &given);

// Runs the whole sequence on ports already opened, with the signal handlers
// installed. With given (a record's step times), the line of recordanswers
// comes before the questions, and each step time is printed in ticks at its
// question as if it had been typed; none is read. Returns the exit status: 0 at
// the normal end, 128
// + the signal number after a stop signal, 1 when a write to standard output
// failed (coils off, timer back in square-wave mode, terminal restored in
// each case). A pause (Ctrl-Z) switches the coils off until the process goes
// on.
int steptestrun(const recordtimes *given = nullptr);

#endif  // STEPTEST_SIXTESTS_H_
