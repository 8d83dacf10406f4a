// The signals that stop a run (hangup, Ctrl-C, Ctrl-\ and termination),
// named once for every program; holding them back while a file is being
// replaced; and what a run leaves (a lock file, a temporary) removed when
// one ends it.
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

// From stopscatch(cleanup) to stopsuncatch(cleanup), a stop signal that
// would end the program as it comes (its default action: not ignored, as
// nohup leaves it, and no handler of the program's own) first runs cleanup,
// then ends the program as it would have; the other stop signals are held
// meanwhile, so that cleanup runs once. cleanup must be async-signal-safe.
// A program that ends by a signal it handles itself, or one it ignores,
// sees to its own. A few cleanups may be caught at once (the lock, the
// temporaries); the handlers are in place while any is.
void stopscatch(void (*cleanup)());
void stopsuncatch(void (*cleanup)());

#endif  // UTIL_STOPSIGNALS_H_
