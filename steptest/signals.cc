#include "signals.h"

#include <time.h>

volatile std::sig_atomic_t stopsignal = 0;
volatile std::sig_atomic_t pausesignal = 0;
volatile std::sig_atomic_t contsignal = 0;
sigset_t signalswaitmask;

static const int stopsignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
static const int pausesignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

static sigset_t handled;

static void onstop(int signo) {
  stopsignal = signo;
}

static void onpause(int signo) {
  pausesignal = signo;
}

static void oncont(int) {
  contsignal = 1;
}

static void sethandler(int signo, void (*handler)(int)) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocking wait returns
  sigaction(signo, &sa, nullptr);
}

void signalsinstall() {
  sigemptyset(&handled);
  for (int s : stopsignals) {
    sethandler(s, onstop);
    sigaddset(&handled, s);
  }
  for (int s : pausesignals) {
    sethandler(s, onpause);
    sigaddset(&handled, s);
  }
  sethandler(SIGCONT, oncont);
  sigaddset(&handled, SIGCONT);
  signal(SIGPIPE, SIG_IGN);
  sigprocmask(SIG_BLOCK, &handled, &signalswaitmask);
  for (int s : stopsignals) {
    sigdelset(&signalswaitmask, s);
  }
  for (int s : pausesignals) {
    sigdelset(&signalswaitmask, s);
  }
  sigdelset(&signalswaitmask, SIGCONT);
}

void signalsblock(sigset_t *before) {
  sigprocmask(SIG_BLOCK, &handled, before);
}

void signalsunblock() {
  sigprocmask(SIG_UNBLOCK, &handled, nullptr);
}

void signalsdeliver() {
  sigset_t blocked;
  sigprocmask(SIG_SETMASK, &signalswaitmask, &blocked);  // a pending one runs here
  sigprocmask(SIG_SETMASK, &blocked, nullptr);
}

void signalsstop(int signo) {
  sigset_t before;
  sigprocmask(SIG_BLOCK, &handled, &before);
  signal(signo, SIG_DFL);
  raise(signo);  // pending while blocked
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signo);
  sigprocmask(SIG_UNBLOCK, &one, nullptr);  // stops here, or it is ignored
  sigprocmask(SIG_BLOCK, &one, nullptr);
  sethandler(signo, onpause);
  // The SIGCONT that ended this stop is not a further one.
  sigset_t cont;
  sigemptyset(&cont);
  sigaddset(&cont, SIGCONT);
  timespec zero = {0, 0};
  while (sigtimedwait(&cont, nullptr, &zero) == SIGCONT) {
  }
  contsignal = 0;
  sigprocmask(SIG_SETMASK, &before, nullptr);
}
