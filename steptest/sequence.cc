#include "sequence.h"

#include "console.h"
#include "phase.h"
#include "ports.h"
#include "signals.h"
#include "steptime.h"

int32_t carriagetime = 0;
int32_t rollertime = 0;

struct steptestcase {
  const char *announcement;
  bool roll;      // roll motor, else carriage
  int step;       // phase change per step
  int32_t *time;  // carriagetime or rollertime, read at every step
  bool half;      // wait half the step time
};

static const steptestcase steptests[] = {
    {"Full stepping carriage motor out\n", false, +2, &carriagetime, false},
    {"Full stepping carriage motor in\n", false, -2, &carriagetime, false},
    {"Half stepping carriage motor out\n", false, +1, &carriagetime, true},
    {"Half stepping carriage motor in\n", false, -1, &carriagetime, true},
    {"Full stepping roll motor\n", true, +2, &rollertime, false},
    {"Half stepping roll motor\n", true, +1, &rollertime, true},
};
constexpr int steptestcount = sizeof steptests / sizeof steptests[0];

// Steps until a key is pending. Returns false when a stop signal came.
static bool runtest(const steptestcase &t) {
  consoleout(t.announcement);
  for (;;) {
    // keypending() comes first: it is where a stop signal that came during
    // the last step and wait is let in, so stopsignal is only up to date
    // after it; and a stop that comes with a key already waiting must end
    // the run, not just this test.
    bool key = keypending();
    if (stopsignal) {
      return false;
    }
    if (key) {
      return true;
    }
    if (t.roll) {
      steproll(t.step);
    } else {
      stepcarriage(t.step);
    }
    timerdelay(t.half ? *t.time / 2 : *t.time);
  }
}

// Coils off and timer back to square-wave mode after a stop signal. The
// coils go off first of all: a stop can come with them energised, and the
// terminal call may block or fail (a job in the background is stopped by
// SIGTTOU when it sets the terminal; after SIGHUP the terminal may be gone),
// so the machine is made safe before the terminal is touched.
static int stop() {
  coilsoff();
  timer2off();
  consolerestore();
  return 128 + stopsignal;
}

int steptestrun() {
  timer2on();
  holdcarriage();
  consoleout("Stepper motor test program\n\n");
  consoleout("Enter carriage step time (usec)\n");
  carriagetime = readsteptime();
  if (stopsignal) {
    return stop();
  }
  consoleout("Enter roller step time (usec)\n");
  rollertime = readsteptime();
  if (stopsignal) {
    return stop();
  }
  consoleout("\nIn the following tests, press any key to go to next test\n");
  consoletests();
  for (int i = 0; i < steptestcount; i++) {
    if (!runtest(steptests[i])) {
      return stop();
    }
    if (i < steptestcount - 1) {
      readkey();
      if (stopsignal) {
        return stop();
      }
    }
  }
  // The normal end has no such hurry: the terminal goes back as soon as the
  // tests are over, then come the coils off, the closing message and the
  // timer, in the order the sequence has always had.
  consolerestore();
  coilsoff();
  consoleout("\nTests finished\n");
  timer2off();
  return 0;
}
