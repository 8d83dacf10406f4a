#include "stopsignals.h"

#include <ctime>

namespace {

// The cleanups caught now, and the stop signals caught for them with their
// actions before.
const int cleanupslots = 4;
void (*volatile cleanups[cleanupslots])() = {};
bool caught[stopsignalcount];
struct sigaction uncaught[stopsignalcount];

void stopcleans(int sig) {
  for (int i = 0; i < cleanupslots; i++) {
    void (*cleanup)() = cleanups[i];
    if (cleanup != nullptr) {
      cleanup();
    }
  }
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);  // delivered once the handler returns
}

bool anycleanup() {
  for (int i = 0; i < cleanupslots; i++) {
    if (cleanups[i] != nullptr) {
      return true;
    }
  }
  return false;
}

}  // namespace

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

void stopscatch(void (*cleanup)()) {
  heldstops h;
  holdstops(&h);
  bool first = !anycleanup();
  for (int i = 0; i < cleanupslots; i++) {
    if (cleanups[i] == cleanup) {
      break;
    }
    if (cleanups[i] == nullptr) {
      cleanups[i] = cleanup;
      break;
    }
  }
  if (first && anycleanup()) {
    struct sigaction sa = {};
    sa.sa_handler = stopcleans;
    sigemptyset(&sa.sa_mask);
    for (int sig : stopsignals) {
      sigaddset(&sa.sa_mask, sig);
    }
    for (int i = 0; i < stopsignalcount; i++) {
      struct sigaction now;
      // An ignored signal stays ignored (nohup); a program's own handler stays.
      caught[i] = sigaction(stopsignals[i], nullptr, &now) == 0 &&
                  now.sa_handler == SIG_DFL && (now.sa_flags & SA_SIGINFO) == 0 &&
                  sigaction(stopsignals[i], &sa, &uncaught[i]) == 0;
    }
  }
  releasestops(&h);
}

void stopsuncatch(void (*cleanup)()) {
  heldstops h;
  holdstops(&h);
  for (int i = 0; i < cleanupslots; i++) {
    if (cleanups[i] == cleanup) {
      cleanups[i] = nullptr;
    }
  }
  for (int i = 0; !anycleanup() && i < stopsignalcount; i++) {
    if (caught[i]) {
      sigaction(stopsignals[i], &uncaught[i], nullptr);
      caught[i] = false;
    }
  }
  releasestops(&h);
}
