#include "stopsignals.h"

#include <ctime>

void holdstops(heldstops *h) {
  sigemptyset(&h->stops);
  for (int sig : stopsignals) {
    struct sigaction sa;
    if (sigaction(sig, nullptr, &sa) == 0 && sa.sa_handler != SIG_IGN) {
      sigaddset(&h->stops, sig);
    }
  }
  sigprocmask(SIG_BLOCK, &h->stops, &h->before);
}

int stoppedsince(heldstops *h) {
  sigset_t pending;
  if (sigpending(&pending) != 0) {
    return 0;
  }
  int first = 0;
  for (int sig : stopsignals) {
    if (sigismember(&h->stops, sig) == 1 && sigismember(&pending, sig) == 1) {
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, sig);
      const struct timespec now = {0, 0};
      if (sigtimedwait(&one, nullptr, &now) == sig && first == 0) {
        first = sig;
      }
    }
  }
  return first;
}

void releasestops(heldstops *h) {
  sigprocmask(SIG_SETMASK, &h->before, nullptr);
}
