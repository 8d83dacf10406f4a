// Stop signals: SIGINT, SIGTERM and SIGHUP only set stopsignal. They are
// blocked except while the console waits for input (or tests for a key), so
// a blocking read cannot miss one.
#ifndef STEPTEST_SIGNALS_H_
#define STEPTEST_SIGNALS_H_

#include <signal.h>

#include <csignal>

// The number of the stop signal that came, 0 while none.
extern volatile std::sig_atomic_t stopsignal;

// The signal mask to use while waiting for input.
extern sigset_t signalswaitmask;

// Installs the handlers and blocks the signals.
void signalsinstall();

// Lets a stop signal that came while the signals were blocked run its
// handler now. A wait for input that finds input ready at once returns
// without letting one in, so every test for a key begins here.
void signalsdeliver();

#endif  // STEPTEST_SIGNALS_H_
