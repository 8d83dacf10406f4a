#include "signals.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "stopsignals.h"

static volatile std::sig_atomic_t stopsignal = 0;   // the stop signal that came
static volatile std::sig_atomic_t pausesignal = 0;  // the pause signal to carry out
static volatile std::sig_atomic_t contsignal = 0;   // SIGCONT came
static sigset_t waitmask;                           // the mask while waiting
static volatile std::sig_atomic_t requestmode = 0;  // SIGINT is a request
static volatile std::sig_atomic_t requests = 0;     // requests counted

static const int pausesignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

static sigset_t handled;
static void (*pauseaction)(bool stopping) = nullptr;

static void onstop(int signo) {
  if (signo == SIGINT && requestmode != 0) {
    requests = requests + 1;
    if (requests < 2) {
      return;  // the first request: the program takes it in its own time
    }
  }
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
  sigprocmask(SIG_BLOCK, &handled, &waitmask);
  for (int s : stopsignals) {
    sigdelset(&waitmask, s);
  }
  for (int s : pausesignals) {
    sigdelset(&waitmask, s);
  }
  sigdelset(&waitmask, SIGCONT);
}

void signalsblock(sigset_t *before) {
  sigprocmask(SIG_BLOCK, &handled, before);
}

void signalsunblock() {
  sigprocmask(SIG_UNBLOCK, &handled, nullptr);
}

int stopcame() {
  return stopsignal;
}

void signalsrequests(bool on) {
  sigset_t before;
  signalsblock(&before);
  requestmode = on ? 1 : 0;
  requests = 0;
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

int requestcount() {
  return requests;
}

void requestnote() {
  sigset_t before;
  signalsblock(&before);  // the handler counts too
  requests = requests + 1;
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

bool pausecame() {
  return pausesignal != 0;
}

bool waitcut() {
  return stopsignal != 0 || pausesignal != 0;
}

void signalsnote(int signo) {
  if (signo == SIGCONT) {
    oncont(signo);
    return;
  }
  for (int s : pausesignals) {
    if (s == signo) {
      onpause(signo);
      return;
    }
  }
  onstop(signo);
}

void signalsforget() {
  stopsignal = 0;
  pausesignal = 0;
  contsignal = 0;
  requestmode = 0;
  requests = 0;
}

int signalsppoll(pollfd *fds, nfds_t count, const timespec *timeout) {
  return ppoll(fds, count, timeout, &waitmask);
}

void signalssleep(int64_t ns) {
  if (ns <= 0) {
    return;
  }
  // The flags are looked at with the signals blocked, and the sleep lets
  // them in as it begins: one that came since the caller's last look ends
  // the sleep now, not at its end.
  sigset_t before;
  signalsblock(&before);
  if (!waitcut()) {
    timespec ts = {static_cast<time_t>(ns / 1000000000),
                   static_cast<long>(ns % 1000000000)};
    signalsppoll(nullptr, 0, &ts);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void signalsonpause(void (*action)(bool stopping)) {
  pauseaction = action;
}

void signalspauseaction(bool stopping) {
  if (pauseaction != nullptr) {
    pauseaction(stopping);
  }
}

void signalsdeliver() {
  sigset_t blocked;
  sigprocmask(SIG_SETMASK, &waitmask, &blocked);  // a pending one runs here
  sigprocmask(SIG_SETMASK, &blocked, nullptr);
}

// Stops the process as the pause signal signo would by its default action:
// the kernel stops it, or, where its process group is orphaned, ignores the
// signal. Returns when the process goes on, with a SIGCONT that came with
// that already handled and the signals blocked or not as before.
static void stopprocess(int signo) {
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

bool signalsbackground() {
  pid_t fg = tcgetpgrp(0);
  return fg > 0 && fg != getpgrp();
}

void signalspause(bool terminalchanged) {
  if (pausesignal == 0 && contsignal == 0) {
    return;
  }
  sigset_t before, all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  int signo = pausesignal;
  pausesignal = 0;
  contsignal = 0;
  if (signo == 0 && terminalchanged && signalsbackground()) {
    signo = SIGTTOU;  // continued in the background by SIGCONT alone
  }
  if (signo != 0) {
    signalspauseaction(true);
    std::fflush(nullptr);
    stopprocess(signo);
    // A stop signal sent while stopped (bash's kill %1 sends SIGCONT with
    // it) ends the program rather than the pause.
    signalsdeliver();
    while (stopsignal == 0 && signalsbackground()) {
      stopprocess(SIGTTOU);
      signalsdeliver();
      timespec rest = {0, 200000000};  // a stop that was ignored: try again soon
      if (stopsignal == 0 && signalsbackground()) {
        signalsppoll(nullptr, 0, &rest);
      }
    }
    pausesignal = 0;
  }
  if (stopsignal == 0) {
    signalspauseaction(false);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}
