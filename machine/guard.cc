#include "guard.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dataout.h"
#include "errormsg.h"
#include "lock.h"
#include "punchline.h"
#include "timer.h"
#include "writeall.h"

static const char cleanend = 'E';
static const int ignored[] = {SIGINT,  SIGQUIT, SIGTSTP, SIGTTIN,
                              SIGTTOU, SIGHUP,  SIGTERM, SIGPIPE};

static int guardpipe = -1;  // the program's end of the pipe

// The terminal of the program's start: its settings and its device name.
struct guardterm {
  bool have;
  termios settings;
  char path[256];  // empty when unknown
  bool stderrtoo;  // standard error is the same terminal
};

// The guard process: never returns.
[[noreturn]] static void guardrun(int fd, bool timer2, const char *ended, void (*dump)(),
                                  const guardterm &term) {
  for (int s : ignored) {
    signal(s, SIG_IGN);
  }
  close(1);  // the program's output ends with the program
  char c = 0;
  ssize_t n;
  do {
    n = read(fd, &c, 1);
  } while (n < 0 && errno == EINTR);
  if (n == 1 && c == cleanend) {
    _exit(0);
  }
  if (dump != nullptr) {
    dump();
  }
  punchlineoff();
  dataout(0);
  if (timer2) {
    timer2off();
  }
  // When the program led the session of a terminal that is not a pseudo
  // terminal (a serial line, a virtual console), its end hung the terminal
  // up: descriptors 0-2 no longer work, but the device opened anew does.
  int tfd = -1;
  // O_NONBLOCK: no wait for a serial line's carrier.
  if (term.have && term.path[0] != '\0') {
    tfd = open(term.path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }
  if (term.have) {
    int on = tfd >= 0 ? tfd : 0;
    tcflush(on, TCIFLUSH);  // keys typed for the tests are not the shell's
    while (tcsetattr(on, TCSANOW, &term.settings) != 0 && errno == EINTR) {
    }
  }
  char text[300];
  int len = std::snprintf(text, sizeof text, "%s: %s\n", programname, ended);
  if (len > 0 && !writeall(2, text, std::strlen(text)) && term.stderrtoo && tfd >= 0) {
    writeall(tfd, text, std::strlen(text));
  }
  _exit(0);
}

bool guardstart(bool timer2, const char *ended, void (*dump)()) {
  guardterm term = {};
  term.have = isatty(0) && tcgetattr(0, &term.settings) == 0;
  if (term.have && ttyname_r(0, term.path, sizeof term.path) != 0) {
    term.path[0] = '\0';
  }
  struct stat in, err;
  term.stderrtoo = term.have && fstat(0, &in) == 0 && fstat(2, &err) == 0 &&
                   S_ISCHR(err.st_mode) && in.st_rdev == err.st_rdev;
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) {
    errormsg("cannot start the guard process: %s", std::strerror(errno));
    return false;
  }
  pid_t pid = fork();
  if (pid < 0) {
    errormsg("cannot start the guard process: %s", std::strerror(errno));
    close(p[0]);
    close(p[1]);
    return false;
  }
  if (pid == 0) {
    close(p[1]);
    guardrun(p[0], timer2, ended, dump, term);
  }
  close(p[0]);
  guardpipe = p[1];
  return true;
}

void guardend() {
  if (guardpipe < 0) {
    return;
  }
  writeall(guardpipe, &cleanend, 1);
  close(guardpipe);
  guardpipe = -1;
}
