// The console on a POSIX terminal, or on a pipe or file as standard input.
//
// The questions are read byte by byte from file descriptor 0 in the
// terminal's own (normal, echoing) mode. During the tests a terminal is put
// into non-canonical mode without echo; input that is not a terminal is used
// as it is, and its end counts as a pending key. A blocking wait for input
// is a ppoll that lets the signals in, so none is missed; the test for a key
// is one poll.
//
// A pause (Ctrl-Z) is carried out (signalspause) at the next test for a key,
// wait for input or interrupted write: the program's pause action switches
// the coils off and has the terminal restored (consolesuspend) before the
// process stops, and the tests' mode back (consoleresume) when it goes on.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console.h"
#include "errormsg.h"
#include "signals.h"

static int pushback = -1;
static bool inputended = false;
static bool testmode = false;  // the tests' mode is on, or is to come back
static bool termchanged = false;
static termios savedterm;
static int outerror = 0;  // errno of the failed write to standard output
static bool (*inputcut)() = nullptr;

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

// Carries out a pause that came.
static void pausenow();

// A write to standard output. While the step times are asked for (before
// consoletests), when the signals are blocked but for the waits for input,
// it lets them in as those waits do: a write that blocks (a full pipe nobody
// reads), with the holding pattern on, ends with EINTR when a stop or pause
// signal comes, as one that came before fails it. During the tests they are
// let in anyway; at the end they stay blocked.
static bool asking = true;

static ssize_t writeout(const char *text, size_t len) {
  if (!asking) {
    return write(1, text, len);
  }
  sigset_t before;
  signalsblock(&before);
  signalsunblock();  // one that is pending runs its handler here
  ssize_t n = -1;
  errno = EINTR;
  if (!waitcut()) {
    n = write(1, text, len);
  }
  int err = errno;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = err;
  return n;
}

void consoleout(const char *text) {
  size_t len = std::strlen(text);
  while (len > 0 && outerror == 0) {
    ssize_t n = writeout(text, len);
    if (n > 0) {
      text += n;
      len -= static_cast<size_t>(n);
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      int err = errno;
      if (stopcame()) {
        return;  // a stop is under way: the text no longer matters
      }
      if (pausecame()) {
        pausenow();                // SIGTTOU for a write from the background, or Ctrl-Z
      } else if (err == EAGAIN) {  // standard output set non-blocking by someone
        pollfd p = {1, POLLOUT, 0};
        signalsppoll(&p, 1, nullptr);  // the signals let in, as in writeout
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

static void pausenow() {
  signalspause(testmode);
}

void consolesuspend() {
  if (termchanged) {
    // Keys typed for the tests and not read are not the shell's.
    tcflush(0, TCIFLUSH);
    setterm(savedterm, TCSANOW);
    termchanged = false;
  }
}

void consoleresume() {
  if (testmode) {
    settestmode(TCSANOW);
  }
}

void consolecutinput(bool (*cut)()) {
  inputcut = cut;
}

// Waits until input is readable (or has ended or failed); without block it
// only tests. False when nothing is there or a stop signal came (or, when
// blocking, the input is cut).
static bool waitinput(bool block) {
  pollfd p = {0, POLLIN, 0};
  for (;;) {
    pausenow();
    if (stopcame() || (block && inputcut != nullptr && inputcut())) {
      return false;
    }
    int r = block ? signalsppoll(&p, 1, nullptr) : poll(&p, 1, 0);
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

// How often a long stretch of input that is all there already lets the
// signals in: a wait for input that finds it at once never does.
constexpr int deliverevery = 4096;

// One byte from standard input, or -1 (end, failure or stop signal).
static int readbyte() {
  static int sincedelivered = 0;
  while (!inputended) {
    if (++sincedelivered >= deliverevery) {
      sincedelivered = 0;
      signalsdeliver();
    }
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
    if (n < 0 && errno == EIO && signalsbackground()) {
      signalsnote(SIGTTIN);  // what the terminal would send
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
  asking = false;
  if (!isatty(0) || tcgetattr(0, &savedterm) != 0) {
    return;
  }
  testmode = true;
  // The rest of the answer line is not a key: flush it.
  settestmode(TCSAFLUSH);
}

void consolerestore() {
  testmode = false;
  consolesuspend();
}

bool keypending() {
  pausenow();
  return stopcame() || inputended || waitinput(false);
}

int readkey() {
  return readbyte();
}
