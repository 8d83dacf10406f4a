// The signals the motor test handles. Each handler only records the signal.
//
// Stop signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) end the program: coils off,
// timer 2 back in square-wave mode, terminal restored, status 128 + signal.
// Pause signals (SIGTSTP, SIGTTIN, SIGTTOU) stop the process with the coils
// off and the terminal restored; SIGCONT puts the tests back. SIGPIPE is
// ignored: a failed write is seen as an error instead.
//
// While the step times are asked for, the signals are blocked except inside
// the wait for input, so that a blocking read cannot miss one. During the
// tests they are let in at once, so that a wait in progress sees them.
#ifndef STEPTEST_SIGNALS_H_
#define STEPTEST_SIGNALS_H_

#include <signal.h>

#include <csignal>

// The number of the stop signal that came, 0 while none.
extern volatile std::sig_atomic_t stopsignal;

// The number of the pause signal that came, 0 while none (or once handled).
extern volatile std::sig_atomic_t pausesignal;

// Set when SIGCONT came; cleared when the tests are put back.
extern volatile std::sig_atomic_t contsignal;

// The signal mask to use while waiting for input.
extern sigset_t signalswaitmask;

// Installs the handlers, ignores SIGPIPE and blocks the handled signals.
void signalsinstall();

// Blocks the handled signals (while the step times are asked for, and for
// the clean-up at the end); the mask as it was goes to before when given.
void signalsblock(sigset_t *before = nullptr);

// Lets the handled signals in at once (during the tests).
void signalsunblock();

// Lets a signal that came while the signals were blocked run its handler.
void signalsdeliver();

// Stops the process as the pause signal signo would by its default action:
// the kernel stops it, or, where its process group is orphaned, ignores the
// signal. Returns when the process goes on, with a SIGCONT that came with
// that already handled and the signals blocked or not as before.
void signalsstop(int signo);

#endif  // STEPTEST_SIGNALS_H_
