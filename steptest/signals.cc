#include "signals.h"

volatile std::sig_atomic_t stopsignal = 0;
sigset_t signalswaitmask;

static const int stopsignals[] = {SIGINT, SIGTERM, SIGHUP};

static void onstop(int signo) {
  stopsignal = signo;
}

void signalsinstall() {
  struct sigaction sa = {};
  sa.sa_handler = onstop;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocking wait returns
  sigset_t block;
  sigemptyset(&block);
  for (int s : stopsignals) {
    sigaction(s, &sa, nullptr);
    sigaddset(&block, s);
  }
  sigprocmask(SIG_BLOCK, &block, &signalswaitmask);
  for (int s : stopsignals) {
    sigdelset(&signalswaitmask, s);
  }
}

void signalsdeliver() {
  sigset_t blocked;
  sigprocmask(SIG_SETMASK, &signalswaitmask, &blocked);  // a pending one runs here
  sigprocmask(SIG_SETMASK, &blocked, nullptr);
}
