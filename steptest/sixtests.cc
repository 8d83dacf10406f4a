#include "sixtests.h"

#include <string>

#include "console.h"
#include "errormsg.h"
#include "move.h"
#include "phase.h"
#include "signals.h"
#include "steptime.h"
#include "timer.h"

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
// A key seen by the test for a key that runs during the waits.
static bool keyseen = false;

// The test for a key, run while a wait runs: once a key is seen it is left
// for the end of the test.
static void lookforkey() {
  if (!keyseen) {
    keyseen = keypending();
  }
}

bool stepuntilkey(bool roll, int d, const int32_t *time, bool half) {
  // A key already waiting ends the test before its first step; the next
  // steps' tests run during the waits before them.
  keyseen = keypending();
  for (;;) {
    // A pause that cut the last wait short is carried out before the next
    // step (by the test for a key); a stop that comes with a key already
    // seen ends the run, not just this test.
    if (pausecame()) {
      keyseen = keypending() || keyseen;
    }
    if (stopping()) {
      return false;
    }
    if (keyseen) {
      return true;
    }
    if (roll) {
      steproll(d);
    } else {
      stepcarriage(d);
    }
    // A wait cut short by a pause goes on as the pause ends: with the next
    // step.
    if (!timerdelay(half ? *time / 2 : *time, lookforkey) && !pausecame()) {
      return false;
    }
  }
}

// One test: its announcement, then steps until a key is pending. Returns
// false when the program is to end (also when the timer is dead).
static bool runtest(const steptestcase &t) {
  consoleout(t.announcement);
  return stepuntilkey(t.roll, t.step, t.time, t.half);
}

// Ctrl-Z: the coils off and the terminal as it was while the process is
// stopped (the coils first: the terminal call may block); when it goes on,
// the tests' terminal mode and the pattern of the motor stepped last back,
// at its phase.
static void onpause(bool stopping) {
  if (stopping) {
    coilsoff();
    consolesuspend();
  } else {
    consoleresume();
    holdlast();
  }
}

// Coils off and timer back to square-wave mode before the program ends
// early: status 128 + the stop signal; 1 when the output was lost or timer 2
// turned out not to run. The coils go off first of all: a stop can come with
// them energised, and the terminal call may block or fail (after SIGHUP the
// terminal may be gone), so the machine is made safe before the terminal is
// touched. The signals are blocked from here on: a second one interrupts
// nothing, and a job in the background sets the terminal without being
// stopped by SIGTTOU.
static int stop() {
  signalsblock();
  coilsoff();
  timer2off();
  consolerestore();
  if (stopcame() != 0) {
    return 128 + stopcame();
  }
  if (timer2isdead()) {
    errormsg("%s", timer2deadtext);
  }
  return 1;
}

// A step time: read, or the one given printed as if typed.
static int32_t asktime(const int32_t *given) {
  if (given == nullptr) {
    return readsteptime();
  }
  consoleout((std::to_string(*given) + "\n").c_str());
  return *given;
}

std::string recordanswers(const recordtimes &given) {
  return "The answers shown are timer ticks converted from the record's microseconds: " +
         std::to_string(given.carriageticks) +
         " ticks = " + std::to_string(given.carriageus) +
         " us, the record's carriage step time; " + std::to_string(given.rollerticks) +
         " ticks = " + std::to_string(given.rollerus) + " us, its roller step time.\n";
}

int steptestrun(const recordtimes *given) {
  signalsonpause(onpause);
  timer2on();
  holdcarriage();
  consoleout("Stepper motor test program\n\n");
  if (given != nullptr) {
    consoleout(recordanswers(*given).c_str());
  }
  consoleout("Enter carriage step time (usec)\n");
  if (stopping()) {
    return stop();
  }
  carriagetime = asktime(given != nullptr ? &given->carriageticks : nullptr);
  if (stopping()) {
    return stop();
  }
  consoleout("Enter roller step time (usec)\n");
  if (stopping()) {
    return stop();
  }
  rollertime = asktime(given != nullptr ? &given->rollerticks : nullptr);
  if (stopping()) {
    return stop();
  }
  // A step time rollini check would call a slip of units in the record,
  // said before the tests start.
  const struct {
    const char *what;
    int32_t ticks;
  } times[] = {{"the carriage step time", carriagetime},
               {"the roller step time", rollertime}};
  for (const auto &t : times) {
    std::string slip = steptimeslip(t.what, t.ticks);
    if (!slip.empty()) {
      errormsg("warning: %s", slip.c_str());
    }
  }
  consoleout("\nIn the following tests, press any key to go to next test\n");
  consoletests();
  signalsunblock();
  // The key that ends a test is read, the last one's too, so that nothing
  // of it is left for the shell.
  for (const steptestcase &t : steptests) {
    if (!runtest(t)) {
      return stop();
    }
    readkey();
    if (stopping()) {
      return stop();
    }
  }
  // The normal end has no such hurry: the terminal goes back as soon as the
  // tests are over, then come the coils off, the closing message and the
  // timer, in the order the sequence has always had.
  signalsblock();
  consolerestore();
  coilsoff();
  consoleout("\nTests finished\n");
  timer2off();
  return consolelost() ? 1 : 0;
}
