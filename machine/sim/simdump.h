// The dump of a run on the simulated PC (steptest-sim and rollpunch-sim
// --vcd FILE): its lines (vcd.h) written to FILE as the run goes, each time
// step at once, so that the file can be read while the program runs and,
// after it was killed, holds every change up to the kill and then the
// guard's: the guard writes its own rest of the machine into it.
//
// A main: simdumpopen before any port is touched, with the stop signals
// still let in; the guard started (with simdumpguard); simdumpbegin; the
// run; simdumpend (or simdumpdrop).
#ifndef MACHINE_SIM_SIMDUMP_H_
#define MACHINE_SIM_SIMDUMP_H_

#include <string>

// Opens FILE for the dump, writing nothing to it yet (the guard forked
// later holds no copy of a buffer). False with why, in words after "cannot
// write FILE: ".
bool simdumpopen(const char *path, std::string *why);

// Begins the dump at the simulated PC's reset: its header with comment, the
// punch's line (punchline.h: pin 0 for none), and every port write from now
// on. Nothing without simdumpopen.
void simdumpbegin(const char *comment, int punchpin, bool punchhigh);

// The guard's part when the program was killed (guardstart's dump): the
// guard's own writes, the machine put at rest, go into the dump after the
// program's last change.
void simdumpguard();

// Ends the dump (its last time stamp, the simulated PC's time now) and
// commits it, with the stop signals let in for that time. True when there
// is none, or it is whole; else false with why.
bool simdumpend(std::string *why);

// Gives the dump up, as it is.
void simdumpdrop();

#endif  // MACHINE_SIM_SIMDUMP_H_
