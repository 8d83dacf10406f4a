// The signals that stop a run (hangup, Ctrl-C, Ctrl-\ and termination),
// named once for every program, and holding them back while a file is being
// replaced.
#ifndef UTIL_STOPSIGNALS_H_
#define UTIL_STOPSIGNALS_H_

#include <signal.h>

const int stopsignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
const int stopsignalcount = sizeof stopsignals / sizeof stopsignals[0];

// The stop signals that are not ignored, blocked from holdstops() to
// releasestops().
struct heldstops {
  sigset_t stops;
  sigset_t before;
};

void holdstops(heldstops *h);

// The first stop signal that came since holdstops(), taken so that it does
// not end the run when the mask is restored; 0 if none came.
int stoppedsince(heldstops *h);

// The signal mask as it was before holdstops().
void releasestops(heldstops *h);

#endif  // UTIL_STOPSIGNALS_H_
