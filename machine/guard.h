// The guard: a small process that outlives the program that drives the
// machine (the motor test, a song's run). Forked before the
// first port write, it keeps the port access (a forked process inherits it)
// and waits on a pipe from the program, touching nothing. When the program
// ends cleanly it says so first and the guard exits. When the pipe ends
// without that (the program was killed with SIGKILL, crashed, was taken by
// the out-of-memory killer) the guard puts the control register at rest
// (where the program has a punch line: the punch off), writes 0 to the data
// port, puts timer 2 back in square-wave mode with its gate closed (where
// the program uses timer 2), restores the terminal settings of the
// program's start (the keys typed and not read discarded), says on standard
// error that the run ended abnormally and exits. It ignores the terminal's signals and
// SIGTERM; SIGKILL of both processes at once (the whole process group) leaves the coils
// as they were.
#ifndef MACHINE_GUARD_H_
#define MACHINE_GUARD_H_

// Starts the guard; ended is what it says after the program's name when it
// switches the machine off ("the motor test ended abnormally; the coils are
// off"); dump, when given, runs in the guard just before (the simulated
// PC's dump takes the guard's writes). False, with a message on standard
// error, when it cannot be started; nothing is touched then.
bool guardstart(bool timer2, const char *ended, void (*dump)() = nullptr);

// Tells the guard that the program ends cleanly: the coils are off and the
// terminal restored. Harmless when no guard was started.
void guardend();

#endif  // MACHINE_GUARD_H_
