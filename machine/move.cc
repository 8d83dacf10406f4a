#include "move.h"

#include "console.h"
#include "hardware.h"
#include "hostclock.h"
#include "phase.h"
#include "ports.h"
#include "punchline.h"
#include "ramp.h"
#include "signals.h"
#include "timer.h"

int64_t carriageat = 0;
int64_t carriagestepsmade = 0, rollerstepsmade = 0, punchesmade = 0;
int64_t movemade = 0, movetotal = 0;

static movesetup setup;
static bool liveshown = false;  // a live line is on the terminal, not ended
static int64_t liveat;          // when the live line is next due (host clock ns)
static int64_t lookat;          // when the test for a key is next due
static int64_t pausedns = 0;
static int64_t pausebegan;
static int questionrequests;  // the requests counted when a question began
static size_t livelongest;    // the longest live line of the run
static bool pauseended;       // a pause came, and it ends the run

bool stopping() {
  return stopcame() != 0 || consolelost();
}

// The work inside each wait: the test for a key, which also carries out a
// pause, every lookeveryns (at once when a pause came); each key pending is
// read and counted as a request (input that is not a terminal is not read);
// the live line when it is due. A terminal whose
// input has ended sends no more keys: that counts as one request.
static void movework() {
  int64_t now = clockns();
  if (now >= lookat || pausecame()) {
    lookat = now + lookeveryns;
    // Every key typed so far: two typed at once are two requests.
    for (int n = 0; n < 8 && keypending() && setup.keys && stopcame() == 0; n++) {
      if (readkey() < 0) {
        setup.keys = false;
      }
      requestnote();
    }
  }
  // The live line is for a person: at most ten a second of the host's own
  // clock, also where the simulated PC runs on a virtual one.
  if (setup.live && setup.show != nullptr) {
    int64_t host = hostclockns();
    if (host >= liveat) {
      setup.show();
      liveshown = true;
      liveat = host + liveeveryns;
    }
  }
}

void liveline(const std::string &text) {
  livelongest = text.size() > livelongest ? text.size() : livelongest;
  consoleout(("\r" + text + std::string(livelongest - text.size(), ' ')).c_str());
}

void liveend() {
  if (liveshown) {
    setup.show();
    consoleout("\n");
    liveshown = false;
  }
}

// Ctrl-Z: the punch and the coils off and the terminal as it was while the
// process is stopped (the machine first: the terminal call may block); when
// it goes on, the tests' mode and the pattern of the motor stepped last
// back, at its phase, unless the pause ends the run. The time in between is
// not the run's.
static void movepause(bool stopped) {
  if (stopped) {
    punchlineoff();
    coilsoff();
    consolesuspend();
    pausebegan = clockns();
  } else {
    consoleresume();
    if (setup.pauseends) {
      pauseended = true;
    } else {
      holdlast();
    }
    pausedns += clockns() - pausebegan;
  }
}

int64_t movepausedns() {
  return pausedns;
}

void movebegin(const movesetup &s) {
  setup = s;
  liveshown = false;
  livelongest = 0;
  carriageat = s.at;
  carriagestepsmade = 0;
  rollerstepsmade = 0;
  punchesmade = 0;
  movemade = 0;
  movetotal = 0;
  pausedns = 0;
  pauseended = false;
  signalsrequests(true);
  signalsonpause(movepause);
  punchlineoff();
  timer2on();
  holdcarriage();
  liveat = hostclockns();
  lookat = clockns();
  moveresume();
}

// Before a step or a stand: a pause that came carried out (the test for a
// key does it), then how the move ends now, or movedone when it goes on.
static moveresult moveends(int limit, bool last) {
  if (pausecame()) {
    movework();
  }
  if (pauseended) {
    return movepaused;
  }
  if (stopping()) {
    return movestopped;
  }
  if (last) {
    return movedone;
  }
  return requestcount() >= limit ? moveasked : movedone;
}

// Steps one motor steps times by d (the roller when roll), each step
// followed by its wait: ticks, or the ramp's time for it, until done, the
// requests reach limit (with a ramp, after the steps of its ramp down) or a
// stop. A wait cut short by a pause goes on, as the pause ends, with the
// next step.
static moveresult stepping(bool roll, int d, int64_t steps, int32_t ticks, int limit) {
  const moveramp &m = roll ? setup.roller : setup.carriage;
  const ramp r = rampmake(ticks, m.start, m.accel, timerhz);
  int64_t n = steps;
  bool asked = false;
  movemade = 0;
  movetotal = steps;
  for (;;) {
    moveresult e = moveends(limit, asked || movemade == n);
    if (e == moveasked) {
      asked = true;  // the ramp down's steps, then the move ends
      n = rampstop(r, n, movemade);
      continue;
    }
    if (e != movedone) {
      return e;
    }
    if (movemade == n) {
      return asked ? moveasked : movedone;
    }
    if (roll) {
      steproll(d);
      rollerstepsmade++;
    } else {
      stepcarriage(d);
      carriageat += d > 0 ? 1 : -1;
      carriagestepsmade++;
    }
    movemade++;
    int32_t wait = static_cast<int32_t>(rampinterval(r, n, movemade));
    if (!timerdelay(wait, movework) && !pausecame()) {
      return movestopped;
    }
  }
}

moveresult carriageto(int64_t to, int32_t ticks, int limit) {
  int size = setup.half ? 1 : 2;
  int64_t steps = to >= carriageat ? to - carriageat : carriageat - to;
  return stepping(false, to >= carriageat ? size : -size, steps, ticks, limit);
}

moveresult rollerby(int64_t steps, int32_t ticks, int limit) {
  return stepping(true, setup.half ? 1 : 2, steps, ticks, limit);
}

void moveramps(const moveramp &carriage, const moveramp &roller) {
  setup.carriage = carriage;
  setup.roller = roller;
}

moveresult standfor(int32_t ticks, int limit) {
  moveresult r = moveends(limit, false);
  if (r != movedone) {
    return r;
  }
  if (!timerdelay(ticks, movework) && !pausecame()) {
    return movestopped;
  }
  return stopping() ? movestopped : movedone;
}

// Waits ticks whole from now, with the work of a wait: in waits of at most
// 65,535 ticks, which the timer counts as they are (one of more counts a
// tick less for each 65,536: hi x 65,535 + r), each after the one before.
static bool waitwhole(int64_t ticks) {
  timerfromnow();
  bool waited = true;
  while (waited && ticks > 0) {
    int32_t chunk = static_cast<int32_t>(ticks < timerchunk ? ticks : timerchunk);
    waited = timerdelay(chunk, movework);
    ticks -= chunk;
  }
  return waited;
}

moveresult punchfor(int32_t ticks, int32_t releaseticks, int limit, bool *fired) {
  *fired = false;
  moveresult r = moveends(limit, false);
  if (r != movedone) {
    return r;
  }
  // Each of the two times counts whole from its own write, whenever the
  // wait before it ended.
  punchlineon();
  *fired = true;
  punchesmade++;
  bool waited = waitwhole(ticks);
  punchlineoff();  // at once when a signal cut the wait
  if (waited && releaseticks > 0) {
    waited = waitwhole(releaseticks);
  }
  if (!waited && pausecame()) {
    movework();  // the pause carried out: the punch cannot be taken up again
    return stopping() ? movestopped : movepaused;
  }
  return !waited || stopping() ? movestopped : movedone;
}

static bool questioncut() {
  return requestcount() > questionrequests || pauseended;
}

void movequestion() {
  liveend();
  signalsblock();
  consolerestore();
  questionrequests = requestcount();
  consolecutinput(questioncut);
}

int movewaitkey() {
  // The signals held but while the wait lets them in: a Ctrl-C just before
  // it is not missed.
  signalsblock();
  questionrequests = requestcount();
  consolecutinput(questioncut);
  int c = questioncut() ? -1 : readkey();
  consolecutinput(nullptr);
  signalsunblock();
  return stopcame() != 0 || questioncut() ? -1 : c;
}

void moveresume() {
  consolecutinput(nullptr);
  consoletests();
  signalsunblock();
  liveat = hostclockns();
}

void moveend() {
  signalsblock();
  punchlineoff();
  coilsoff();
  timer2off();
  consolecutinput(nullptr);
  consolerestore();
  liveend();
}
