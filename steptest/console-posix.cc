// The console on a POSIX terminal, or on a pipe or file as standard input.
//
// The questions are read byte by byte from file descriptor 0 in the
// terminal's own (normal, echoing) mode. During the tests a terminal is put
// into non-canonical mode without echo; input that is not a terminal is used
// as it is, and its end counts as a pending key. A blocking wait for input
// is a ppoll that lets the signals in, so none is missed; the test for a key
// is one poll.
//
// A pause (Ctrl-Z) is carried out here, at the next test for a key or wait
// for input: the program's hook switches the coils off, the terminal is
// restored and the process stops. When it goes on in the background of its
// terminal it stops again, as the terminal would stop it for changing its
// mode; in the foreground the mode of the tests comes back.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console.h"
#include "errormsg.h"
#include "signals.h"

void (*consolepausehook)(bool stopping) = nullptr;

static int pushback = -1;
static bool inputended = false;
static bool testmode = false;  // the tests' mode is on, or is to come back
static bool termchanged = false;
static termios savedterm;
static int outerror = 0;  // errno of the failed write to standard output

bool consoleopen() {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    // The lowest free descriptor is fd itself.
    int n = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (n != fd) {
      if (n >= 0) {
        close(n);
      }
      errormsg("cannot open /dev/null for descriptor %d", fd);
      return false;
    }
  }
  return true;
}

static void pausenow();

void consoleout(const char *text) {
  size_t len = std::strlen(text);
  while (len > 0 && outerror == 0) {
    ssize_t n = write(1, text, len);
    if (n > 0) {
      text += n;
      len -= static_cast<size_t>(n);
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      int err = errno;
      if (stopsignal) {
        return;  // a stop is under way: the text no longer matters
      }
      if (pausesignal) {
        pausenow();                // SIGTTOU for a write from the background, or Ctrl-Z
      } else if (err == EAGAIN) {  // standard output set non-blocking by someone
        pollfd p = {1, POLLOUT, 0};
        poll(&p, 1, -1);
      }
    } else {
      outerror = n < 0 ? errno : EIO;
      errormsg("cannot write to standard output: %s", std::strerror(outerror));
    }
  }
}

bool consolelost() {
  return outerror != 0;
}

static void setterm(const termios &t, int when) {
  while (tcsetattr(0, when, &t) != 0 && errno == EINTR) {
  }
}

// The tests' mode: no line editing, no echo, one byte at a time.
static void settestmode(int when) {
  termios t = savedterm;
  t.c_lflag &= ~(ICANON | ECHO | ECHONL);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  termchanged = true;
  setterm(t, when);
}

// True when standard input is the controlling terminal and another process
// group has it in the foreground.
static bool background() {
  pid_t fg = tcgetpgrp(0);
  return fg > 0 && fg != getpgrp();
}

static void pausenow() {
  sigset_t before, all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  int signo = pausesignal;
  pausesignal = 0;
  contsignal = 0;
  if (signo == 0 && testmode && background()) {
    signo = SIGTTOU;  // continued in the background by SIGCONT alone
  }
  if (signo != 0) {
    if (consolepausehook) {
      consolepausehook(true);
    }
    if (termchanged) {
      setterm(savedterm, TCSANOW);
      termchanged = false;
    }
    std::fflush(nullptr);
    signalsstop(signo);
    // A stop signal sent while stopped (bash's kill %1 sends SIGCONT with
    // it) ends the program rather than the pause.
    signalsdeliver();
    while (!stopsignal && background()) {
      signalsstop(SIGTTOU);
      signalsdeliver();
      timespec rest = {0, 200000000};  // a stop that was ignored: try again soon
      if (!stopsignal && background()) {
        ppoll(nullptr, 0, &rest, &signalswaitmask);
      }
    }
    pausesignal = 0;
  }
  if (!stopsignal) {
    if (testmode) {
      settestmode(TCSANOW);
    }
    if (consolepausehook) {
      consolepausehook(false);
    }
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// Waits until input is readable (or has ended or failed); without block it
// only tests. False when nothing is there or a stop signal came.
static bool waitinput(bool block) {
  pollfd p = {0, POLLIN, 0};
  for (;;) {
    if (pausesignal || contsignal) {
      pausenow();
    }
    if (stopsignal) {
      return false;
    }
    int r = block ? ppoll(&p, 1, nullptr, &signalswaitmask) : poll(&p, 1, 0);
    if (r > 0) {
      return true;
    }
    if (r == 0) {
      return false;
    }
    if (errno != EINTR) {
      return true;  // let the read report it
    }
  }
}

// One byte from standard input, or -1 (end, failure or stop signal).
static int readbyte() {
  while (!inputended) {
    if (!waitinput(true)) {
      return -1;
    }
    unsigned char c;
    ssize_t n = read(0, &c, 1);
    if (n == 1) {
      return c;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    }
    if (n < 0 && errno == EIO && background()) {
      pausesignal = SIGTTIN;  // what the terminal would send
      continue;
    }
    inputended = true;
  }
  return -1;
}

int consolegetc() {
  if (pushback >= 0) {
    int c = pushback;
    pushback = -1;
    return c;
  }
  return readbyte();
}

void consoleungetc(int c) {
  pushback = c;
}

void consoletests() {
  if (!isatty(0) || tcgetattr(0, &savedterm) != 0) {
    return;
  }
  testmode = true;
  // The rest of the answer line is not a key: flush it.
  settestmode(TCSAFLUSH);
}

void consolerestore() {
  testmode = false;
  if (termchanged) {
    setterm(savedterm, TCSANOW);
    termchanged = false;
  }
}

bool keypending() {
  if (pausesignal || contsignal) {
    pausenow();
  }
  return stopsignal || inputended || waitinput(false);
}

int readkey() {
  return readbyte();
}
