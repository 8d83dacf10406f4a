// The motor test sequence: the two step-time questions and the six tests.
#ifndef STEPTEST_SEQUENCE_H_
#define STEPTEST_SEQUENCE_H_

#include <cstdint>

// The entered step times in timer ticks, 0 until read.
extern int32_t carriagetime;
extern int32_t rollertime;

// Runs the whole sequence on ports already opened, with the signal handlers
// installed. Returns the exit status: 0 at the normal end, 128 + the signal
// number after a stop signal, 1 when a write to standard output failed
// (coils off, timer back in square-wave mode, terminal restored in each
// case). A pause (Ctrl-Z) switches the coils off until the process goes on.
int steptestrun();

#endif  // STEPTEST_SEQUENCE_H_
