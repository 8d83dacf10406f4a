// The guard: a small process that outlives the program that drives the
// machine (the motor test, a song's run). Forked before the
// first port write, it keeps the port access (a forked process inherits it)
// and waits on a pipe from the program, touching nothing. When the program
// ends cleanly it says so first and the guard exits. When the pipe ends
// without that (the program was killed with SIGKILL, crashed, was taken by
// the out-of-memory killer) the guard writes 0 to the data port, puts timer 2
// back in square-wave mode with its gate closed (where the program uses
// timer 2), restores the terminal settings of the program's start (the keys
// typed and not read discarded), says on standard error that the motor test
// ended abnormally and exits. It ignores the terminal's signals and SIGTERM;
// SIGKILL of both processes at once (the whole process group) leaves the
// coils as they were.
#ifndef MACHINE_GUARD_H_
#define MACHINE_GUARD_H_

// Starts the guard. False, with a message on standard error, when it cannot
// be started; nothing is touched then.
bool guardstart(bool timer2);

// Tells the guard that the program ends cleanly: the coils are off and the
// terminal restored. Harmless when no guard was started.
void guardend();

#endif  // MACHINE_GUARD_H_
