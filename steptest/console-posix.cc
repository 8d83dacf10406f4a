// The console on a POSIX terminal, or on a pipe or file as standard input.
//
// The questions are read byte by byte from file descriptor 0 in the
// terminal's own (normal, echoing) mode. During the tests a terminal is put
// into non-canonical mode without echo; input that is not a terminal is used
// as it is, and its end counts as a pending key. Every wait for input is a
// ppoll that lets the stop signals in, so none is missed.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "console.h"
#include "signals.h"

static int pushback = -1;
static bool inputended = false;
static bool termchanged = false;
static termios savedterm;

void consoleout(const char *text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

// Waits until input is readable (or has ended or failed); without block it
// only tests. False when nothing is there or a stop signal came.
static bool waitinput(bool block) {
  pollfd p = {0, POLLIN, 0};
  timespec zero = {0, 0};
  for (;;) {
    if (stopsignal) {
      return false;
    }
    int r = ppoll(&p, 1, block ? nullptr : &zero, &signalswaitmask);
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
  termios t = savedterm;
  t.c_lflag &= ~(ICANON | ECHO | ECHONL);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  termchanged = true;
  // The rest of the answer line is not a key: flush it.
  tcsetattr(0, TCSAFLUSH, &t);
}

void consolerestore() {
  if (termchanged) {
    tcsetattr(0, TCSANOW, &savedterm);
    termchanged = false;
  }
}

bool keypending() {
  signalsdeliver();
  return stopsignal || inputended || waitinput(false);
}

int readkey() {
  return readbyte();
}
