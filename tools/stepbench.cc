// stepbench: how well the motor test's stepping loop keeps its step times,
// on timer 2 and on the clock timer, side by side with a stepper that
// sleeps between steps.
//
//   stepbench [--short] [--steps N] [--rt]
//   stepbench --song SONG.mid RECORD
//   stepbench --punch SONG.mid RECORD
//
// For each step time of 1, 10, 100, 1,000 and 10,000 ticks it runs N
// carriage full steps (1,000; 100 with --short) on the simulated PC's
// real-time clock in four loops:
//   "bare":  stepcarriage, then timerdelay on timer 2, nothing else;
//   "pit":   the motor test's own stepping loop (stepuntilkey) on timer 2:
//            the stop check, stepcarriage, timerdelay with the test for a
//            key (keypending on standard input, which the bench makes a pipe)
//            running inside the wait; the bench makes a key pending once
//            the N steps and one more are written;
//   "clock": the same loop with the clock timer (absolute deadlines);
//   "sleep": stepcarriage, then a relative clock_nanosleep.
// Every data port write is time-stamped through the simulated PC's write hook;
// a step's interval runs from its write to the next one.
//
// Figures per step time and loop: the error of the interval against the
// requested wait (median, p99 and maximum, in ticks and ns), the median
// overhead (the interval minus the time spent in the wait itself, from its
// start to its end as timerdelay or clock_nanosleep saw them), and the
// achieved step rate. --rt runs the whole table a second time with the
// memory locked and at SCHED_FIFO, when the system permits it.
//
// Then, under normal scheduling, the travel test's moves (steptest
// --travel): the example record's span, 9,260 full steps, out and back at
// its carriage step time of 2,386 ticks (463 steps with --short), on timer 2
// and on the clock timer: the median, p99 and maximum period error and the
// whole run's time against the time asked for. And the same moves ramped as
// examples/ramped.mm ramps them (from 3,580 ticks, 3,000 us, at 1,000
// steps/s^2, 28.2 mm/s^2 at 0.0282 mm a step): each step's time and each
// step's end from the move's first step against the ramp's schedule (ramp.h),
// and the time against the same moves unramped at the start's step time.
//
// --song: a song's dry run (steptest --song) alone, on timer 2 and on the
// clock timer, on the simulated PC's real-time clock and on its virtual
// one: the time from the first step to the coils off against the plan's
// estimate and the way back to the baseline. --punch: the same of the song
// punched (rollpunch), the punch fired on the line of RECORD's sizes file
// and the job written beside RECORD after every increment, against the
// estimate with the punch's release time.
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "console.h"
#include "errormsg.h"
#include "hardware.h"
#include "hostclock.h"
#include "lock.h"
#include "move.h"
#include "phase.h"
#include "ramp.h"
#include "signals.h"
#include "simpc.h"
#include "sixtests.h"
#include "songrun.h"
#include "stepstats.h"
#include "timer.h"

const char programname[] = "stepbench";

static const int32_t benchticks[] = {1, 10, 100, 1000, 10000};

// What one run records. Sized before the runs; the hook never allocates.
static std::vector<int64_t> writens;
static std::vector<unsigned char> writevalue;
static size_t writecount;
static size_t loadcount;               // counts loaded (the high byte written)
static int countbytes;                 // count bytes since the last command
static size_t keyafter;                // the data write after which a key comes
static int keypipe[2];                 // standard input: the read end
static std::vector<int64_t> waitedns;  // time in the wait before each write
static bool timed;                     // the waits are timerdelay's

static void benchhook(const simaccess &a) {
  if (a.port == dataport) {
    if (writecount < writens.size()) {
      writens[writecount] = a.ns;
      writevalue[writecount] = a.value;
      if (timed) {
        int64_t began, due, ended;
        timerlast(&began, &due, &ended);
        waitedns[writecount] = ended - began;
      }
    }
    if (writecount++ == keyafter && write(keypipe[1], "k", 1) != 1) {
      errormsg("cannot write the key pipe: %s", std::strerror(errno));
    }
  } else if (a.port == timercmdport) {
    countbytes = 0;
  } else if (a.port == timer2port && ++countbytes == 2) {
    loadcount++;
  }
}

static void benchreset() {
  simreset(true);
  writecount = 0;
  loadcount = 0;
  countbytes = 0;
  keyafter = SIZE_MAX;
  timed = false;
  carriagephase = 0;
  sim.hook = benchhook;
}

enum benchloop { loopbare, looppit, loopclock, loopsleep };
static const char *const loopnames[] = {"bare", "pit", "clock", "sleep"};

// The timer loops: bare as a loop of its own, pit and clock the motor
// test's stepping loop until the key that comes after step steps + 1. False
// when a loop ended otherwise (a stop, a dead timer), which spoils the run.
static bool timerloop(benchloop loop, int steps, int32_t n) {
  timeruse(loop == loopclock ? timerclock : timerpit);
  timerrestart();
  benchreset();
  timer2on();
  holdcarriage();
  timed = true;
  bool ok = true;
  if (loop == loopbare) {
    for (int i = 0; i < steps + 1 && ok; i++) {
      stepcarriage(2);
      ok = timerdelay(n);
    }
  } else {
    // The hold pattern, the steps and one more: the last interval measured
    // ends at that one's write.
    keyafter = static_cast<size_t>(steps) + 1;
    ok = stepuntilkey(false, 2, &n, false) && readkey() == 'k';
  }
  coilsoff();
  timer2off();
  sim.hook = nullptr;
  timeruse(timerpit);
  if (!ok) {
    errormsg("the %s loop ended early (stop or dead timer)", loopnames[loop]);
  }
  return ok;
}

static void sleeploop(int steps, int32_t n) {
  int64_t ns = tickstons(n);
  timespec wait = {static_cast<time_t>(ns / 1000000000),
                   static_cast<long>(ns % 1000000000)};
  benchreset();
  holdcarriage();
  int64_t slept = 0;
  for (int i = 0; i < steps + 1; i++) {
    if (i > 0) {
      waitedns[writecount] = slept;  // before the write that stepcarriage makes
    }
    stepcarriage(2);
    int64_t start = simns();
    clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, nullptr);
    slept = simns() - start;
  }
  coilsoff();
  sim.hook = nullptr;
}

struct loopfigures {
  stepstats error;  // ns
  double overhead;  // median, ns
  double rate;      // steps per second
};

// Checks what the run wrote and works out its figures over the intervals
// between the first steps + 1 steps. False (with a message) when the writes
// are not the expected ones: the hold pattern, the phase sequence, all off
// (and on timer 2 one count loaded for each step).
static bool figuresof(int steps, int32_t n, benchloop loop, loopfigures &f) {
  size_t least = static_cast<size_t>(steps) + 3;  // hold, steps + 1 steps, all off
  bool pit = loop == loopbare || loop == looppit;
  size_t loads = pit ? writecount - 2 : 0;
  if (writecount < least || writecount > writens.size() || loadcount != loads) {
    errormsg("%s: %zu data writes and %zu timer loads, expected %zu to %zu and %zu",
             loopnames[loop], writecount, loadcount, least, writens.size(), loads);
    return false;
  }
  for (size_t i = 0; i < writecount; i++) {
    unsigned char v = i == 0                ? phasetable[0]
                      : i == writecount - 1 ? 0
                                            : phasetable[(2 * i) & 7];
    if (writevalue[i] != v) {
      errormsg("data write %zu was 0x%02x, expected 0x%02x", i, writevalue[i], v);
      return false;
    }
  }
  int64_t requested = tickstons(n);
  std::vector<int64_t> errors, overheads;
  for (int i = 0; i < steps; i++) {
    int64_t interval = writens[i + 2] - writens[i + 1];
    errors.push_back(interval - requested);
    overheads.push_back(interval - waitedns[i + 2]);
  }
  f.error = stepstatsof(errors);
  f.overhead = stepstatsof(overheads).median;
  int64_t span = writens[steps + 1] - writens[1];
  f.rate = span > 0 ? steps * 1e9 / static_cast<double>(span) : 0;
  return true;
}

static double toticks(double ns) {
  return ns * static_cast<double>(timerhz) / 1e9;
}

static void printrow(int32_t n, const char *loop, const loopfigures &f) {
  std::printf("%6d %8lld  %-5s %9.2f %9.0f %9.2f %9lld %9.2f %9lld %9.0f %10.0f\n", n,
              static_cast<long long>(tickstons(n)), loop, toticks(f.error.median),
              f.error.median, toticks(static_cast<double>(f.error.p99)),
              static_cast<long long>(f.error.p99),
              toticks(static_cast<double>(f.error.max)),
              static_cast<long long>(f.error.max), f.overhead, f.rate);
}

static bool runtable(int steps) {
  std::printf(
      " ticks  wait ns  loop   med tick    med ns  p99 tick    p99 ns  max tick    max ns"
      "    ovh ns    steps/s\n");
  for (int32_t n : benchticks) {
    loopfigures f[4];
    for (benchloop loop : {loopbare, looppit, loopclock, loopsleep}) {
      if (loop == loopsleep) {
        sleeploop(steps, n);
      } else if (!timerloop(loop, steps, n)) {
        return false;
      }
      if (!figuresof(steps, n, loop, f[loop])) {
        return false;
      }
      printrow(n, loopnames[loop], f[loop]);
    }
    // Against the worse of the two timers; a median under 1 ns counts as
    // 1 ns: the ratio is then a lower bound.
    double b = std::fmax(std::fabs(f[looppit].error.median),
                         std::fabs(f[loopclock].error.median));
    std::printf("%6d %8lld  ratio sleep/worse of pit, clock |median error| %s%.0f", n,
                static_cast<long long>(tickstons(n)), b < 1 ? ">=" : "",
                std::fabs(f[loopsleep].error.median) / (b < 1 ? 1 : b));
    std::printf(", requested %.0f steps/s\n", static_cast<double>(timerhz) / n);
  }
  return true;
}

// What the steps' own work costs, against the shortest step (one tick): the
// test for a key (one poll of the pipe) and a read of the clock, each the
// median of a thousand.
static void costs() {
  std::vector<int64_t> key, clock;
  for (int i = 0; i < 1000; i++) {
    int64_t a = hostclockns();
    bool k = keypending();
    int64_t b = hostclockns();
    int64_t c = hostclockns();
    key.push_back(b - a - (c - b));
    clock.push_back(c - b);
    if (k) {
      errormsg("a key in the bench's pipe");
    }
  }
  std::printf(
      "costs: test for a key (poll) %.0f ns, clock read %.0f ns; one tick is %lld ns\n",
      stepstatsof(key).median, stepstatsof(clock).median,
      static_cast<long long>(tickstons(1)));
}

// The travel test's moves (move.h) on either timer: the carriage span full
// steps out and span back at n ticks, on the simulated PC's real-time clock,
// as steptest --travel makes them. Figures over the intervals between its
// steps: the period error and the whole run's time against the ticks asked
// for. False (with a message) when the moves did not end or the writes are
// not the hold pattern, span steps out, span back and all off.
struct travelfigures {
  stepstats error;  // ns, each step's interval against its time
  stepstats drift;  // ns, each step's end from its move's first step against its end
  int64_t took;     // ns, from the first step's write to the last step's
  int64_t asked;    // ns, the step times of the intervals
};

static bool travelloop(benchloop loop, int64_t span, int32_t n, const moveramp &ramped,
                       travelfigures &f) {
  timeruse(loop == loopclock ? timerclock : timerpit);
  timerrestart();
  benchreset();
  timed = true;
  movesetup setup = {false, false, false, nullptr, 0, ramped, {}};
  movebegin(setup);
  bool ok = carriageto(span, n, 1) == movedone && carriageto(0, n, 1) == movedone;
  moveend();
  signalsrequests(false);
  sim.hook = nullptr;
  timeruse(timerpit);
  size_t steps = static_cast<size_t>(2 * span);
  if (!ok || writecount != steps + 2) {
    errormsg("travel on %s: the moves did not end (%zu data writes, expected %zu)",
             loopnames[loop], writecount, steps + 2);
    return false;
  }
  for (size_t i = 0; i < writecount; i++) {
    int64_t at = i <= static_cast<size_t>(span) ? static_cast<int64_t>(i)
                                                : 2 * span - static_cast<int64_t>(i);
    unsigned char v = i == writecount - 1 ? 0 : phasetable[(2 * at) & 7];
    if (writevalue[i] != v) {
      errormsg("travel: data write %zu was 0x%02x, expected 0x%02x", i, writevalue[i], v);
      return false;
    }
  }
  // Write i + 1 is step i of the run (from 0), step k = i % span + 1 of its
  // move; its wait ends with the next write.
  const ramp r = rampmake(n, ramped.start, ramped.accel, timerhz);
  std::vector<int64_t> errors, drifts;
  f.asked = 0;
  for (size_t i = 0; i + 1 < steps; i++) {
    int64_t k = static_cast<int64_t>(i) % span + 1;
    size_t first = i + 1 - static_cast<size_t>(k - 1);
    int64_t want = tickstons(rampinterval(r, span, k));
    errors.push_back(writens[i + 2] - writens[i + 1] - want);
    drifts.push_back(writens[i + 2] - writens[first] - tickstons(rampend(r, span, k)));
    f.asked += want;
  }
  f.error = stepstatsof(errors);
  f.drift = stepstatsof(drifts);
  f.took = writens[steps] - writens[1];
  return true;
}

static void travelrow(benchloop loop, const char *moves, int64_t span,
                      const travelfigures &f) {
  std::printf("%-5s %-9s %8lld %9.2f %9.2f %9.2f %9.2f %9.2f %9.3f %9.3f %8.5f\n",
              loopnames[loop], moves, static_cast<long long>(2 * span),
              toticks(f.error.median), toticks(static_cast<double>(f.error.p99)),
              toticks(f.drift.median), toticks(static_cast<double>(f.drift.p99)),
              toticks(static_cast<double>(f.drift.max)),
              static_cast<double>(f.took) / 1e9, static_cast<double>(f.asked) / 1e9,
              static_cast<double>(f.took) / static_cast<double>(f.asked));
}

static bool traveltable(int64_t span) {
  const int32_t n = 2386;  // the example record's 2000 us
  std::printf(
      "\ntravel: the travel test's moves, %lld full steps out and %lld back at %d ticks "
      "(%lld ns) a step\n",
      static_cast<long long>(span), static_cast<long long>(span), n,
      static_cast<long long>(tickstons(n)));
  std::printf(
      "timer    steps   med tick    med ns  p99 tick    p99 ns  max tick    max ns"
      "    took s   asked s    ratio\n");
  for (benchloop loop : {looppit, loopclock}) {
    travelfigures f;
    if (!travelloop(loop, span, n, {}, f)) {
      return false;
    }
    std::printf(
        "%-5s %8lld %10.2f %9.0f %9.2f %9lld %9.2f %9lld %9.3f %9.3f %8.5f\n",
        loopnames[loop], static_cast<long long>(2 * span), toticks(f.error.median),
        f.error.median, toticks(static_cast<double>(f.error.p99)),
        static_cast<long long>(f.error.p99), toticks(static_cast<double>(f.error.max)),
        static_cast<long long>(f.error.max), static_cast<double>(f.took) / 1e9,
        static_cast<double>(f.asked) / 1e9,
        static_cast<double>(f.took) / static_cast<double>(f.asked));
  }
  // examples/ramped.mm: 3000 us, 28.2 mm/s^2 at 0.0282 mm a step.
  const moveramp ramped = {3580, 1000};
  const ramp r = rampmake(n, ramped.start, ramped.accel, timerhz);
  std::printf(
      "\nramp: the same moves ramped from %d ticks a step at %.0f steps/s^2 (the top "
      "after "
      "%lld steps), and unramped\nat the start's %d ticks; in ticks, each step's time "
      "and "
      "each step's end from its move's first\nstep against the schedule; the time taken "
      "against the schedule's\n",
      ramped.start, ramped.accel, static_cast<long long>(r.steps), ramped.start);
  std::printf(
      "timer moves        steps  step med  step p99   end med   end p99   end max    "
      "took s"
      "   sched s    ratio\n");
  for (benchloop loop : {looppit, loopclock}) {
    travelfigures f, slow;
    if (!travelloop(loop, span, n, ramped, f) ||
        !travelloop(loop, span, ramped.start, {}, slow)) {
      return false;
    }
    travelrow(loop, "ramped", span, f);
    travelrow(loop, "unramped", span, slow);
    std::printf("%-5s ratio     unramped / ramped %.3f (the schedule's %.3f)\n",
                loopnames[loop],
                static_cast<double>(slow.took) / static_cast<double>(f.took),
                static_cast<double>(slow.asked) / static_cast<double>(f.asked));
  }
  return true;
}

// A song's dry run (steptest --song), or its punch (rollpunch), on either
// timer, on the simulated PC's real-time clock or its virtual one, the
// program's own output set aside: the number of data port writes, the
// punches, and the time from the first step's write to the coils off,
// against the estimate and the way back to the baseline, a move of the
// carriage as the plan times one.
static size_t songwrites;
static int64_t songfirst, songlast;  // ns

static void songhook(const simaccess &a) {
  if (a.port != dataport) {
    return;
  }
  if (songwrites++ == 1) {
    songfirst = a.ns;  // the first step, after the hold pattern
  }
  songlast = a.ns;
}

static bool songtable(const char *song, const char *record, bool punch) {
  std::printf("song: %s %s on %s (%s), the time from the first step to the coils off\n",
              punch ? "the punch of" : "the dry run of", song, record,
              punch ? "rollpunch" : "steptest --song");
  std::printf(
      "timer  clock       writes     steps  punches   taken s  estimate s  way back s    "
      " "
      "ratio\n");
  for (bool real : {true, false}) {
    for (benchloop loop : {looppit, loopclock}) {
      songoptions o;
      o.song = song;
      o.record = record;
      o.punch = punch;
      std::unique_ptr<songsetup> s(new songsetup);
      if (songprepare(o, s.get()) != 0) {
        return false;
      }
      timeruse(loop == loopclock ? timerclock : timerpit);
      timerrestart();
      simreset(real);
      songwrites = 0;
      sim.hook = songhook;
      std::fflush(stdout);
      int out = dup(1);
      int null = open("/dev/null", O_WRONLY);
      if (out < 0 || null < 0 || dup2(null, 1) != 1) {
        errormsg("cannot set the program's output aside: %s", std::strerror(errno));
        return false;
      }
      close(null);
      int status = songrun(*s);
      dup2(out, 1);
      close(out);
      unlockrecord();  // the next run takes it again
      signalsrequests(false);
      sim.hook = nullptr;
      timeruse(timerpit);
      if (status != 0) {
        errormsg("the run on %s ended with status %d", loopnames[loop], status);
        return false;
      }
      int64_t wayback = carriagestepsmade - static_cast<int64_t>(s->carriagesteps);
      double estimate = static_cast<double>(s->estimateus) / 1e6;
      // One move, on the carriage's ramp.
      double back = static_cast<double>(planmoveus(uint64_t(wayback),
                                                   planramp(s->rec, s->sizes, false))) /
                    1e6;
      double taken = static_cast<double>(songlast - songfirst) / 1e9;
      std::printf("%-5s  %-7s %10zu %9lld %8lld %9.3f %11.3f %11.3f %9.5f\n",
                  loopnames[loop], real ? "real" : "virtual", songwrites,
                  static_cast<long long>(carriagestepsmade + rollerstepsmade),
                  static_cast<long long>(punchesmade), taken, estimate, back,
                  taken / (estimate + back));
    }
  }
  return true;
}

// Locks memory and switches to SCHED_FIFO. False, with the reason printed,
// when that is not permitted; nothing is left changed then.
static bool realtimeon() {
  int lockflags = MCL_CURRENT | MCL_FUTURE;
#ifdef MCL_ONFAULT
  lockflags |= MCL_ONFAULT;  // lock what is used, do not fault in everything
#endif
  if (mlockall(lockflags) != 0) {
    std::printf("scheduling: SCHED_FIFO run skipped: mlockall: %s\n",
                std::strerror(errno));
    return false;
  }
  sched_param p = {};
  p.sched_priority = sched_get_priority_min(SCHED_FIFO);
  if (sched_setscheduler(0, SCHED_FIFO, &p) != 0) {
    std::printf("scheduling: SCHED_FIFO run skipped: sched_setscheduler: %s\n",
                std::strerror(errno));
    munlockall();
    return false;
  }
  return true;
}

static void realtimeoff() {
  sched_param p = {};
  sched_setscheduler(0, SCHED_OTHER, &p);
  munlockall();
}

static void usage() {
  std::fprintf(stderr,
               "usage: stepbench [--short] [--steps N] [--rt]\n"
               "       stepbench --song|--punch SONG.mid RECORD\n");
}

int main(int argc, char **argv) {
  int steps = 1000;
  bool rt = false, shortrun = false;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--short") == 0) {
      steps = 100;
      shortrun = true;
    } else if (std::strcmp(argv[i], "--rt") == 0) {
      rt = true;
    } else if ((std::strcmp(argv[i], "--song") == 0 ||
                std::strcmp(argv[i], "--punch") == 0) &&
               i == 1 && argc == 4) {
      // The key test reads standard input: nothing there.
      int null = open("/dev/null", O_RDONLY);
      if (null < 0 || dup2(null, 0) != 0) {
        errormsg("cannot open /dev/null: %s", std::strerror(errno));
        return 1;
      }
      signalsinstall();
      return songtable(argv[2], argv[3], std::strcmp(argv[i], "--punch") == 0) ? 0 : 1;
    } else if (std::strcmp(argv[i], "--steps") == 0 && i + 1 < argc) {
      char *end;
      errno = 0;
      long v = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || end == argv[i] || errno != 0 || v < 1 || v > 1000000) {
        errormsg("--steps wants a number from 1 to 1000000");
        return 2;
      }
      steps = static_cast<int>(v);
    } else {
      usage();
      return 2;
    }
  }
  // The hold pattern, the steps and one more, the steps the stepping loop
  // makes until it sees the key (one look every lookeveryns at the shortest
  // step time), the coils off.
  size_t cap =
      static_cast<size_t>(steps) + 4 + 2 * static_cast<size_t>(nstoticks(lookeveryns));
  // The travel: the example record's span, a twentieth of it with --short.
  const int64_t travelspan = shortrun ? 463 : 9260;
  cap = std::max(cap, static_cast<size_t>(2 * travelspan) + 2);
  writens.assign(cap, 0);
  writevalue.assign(cap, 0);
  waitedns.assign(cap, 0);

  std::printf(
      "stepbench: %d carriage full steps per step time, simulated PC on "
      "CLOCK_MONOTONIC, 1 tick = 1/%lld s\n",
      steps, static_cast<long long>(timerhz));
  std::printf("bare:  stepcarriage, then timerdelay polling timer channel 2\n");
  std::printf(
      "pit:   the test's stepping loop: stop check, stepcarriage, timerdelay on timer 2 "
      "with the key test inside the wait\n");
  std::printf("clock: the same loop with the clock timer (absolute deadlines)\n");
  std::printf("sleep: stepcarriage, then clock_nanosleep(CLOCK_MONOTONIC, relative)\n");
  std::printf(
      "error: step interval minus requested wait; ovh: median interval minus "
      "the time spent waiting\n");

  // The key test reads standard input: a pipe whose write end the bench
  // keeps, empty until the hook writes the key that ends a loop.
  if (pipe(keypipe) != 0 || dup2(keypipe[0], 0) != 0) {
    errormsg("cannot make the key pipe: %s", std::strerror(errno));
    return 1;
  }
  signalsinstall();
  if (!timerloop(looppit, steps < 20 ? steps : 20, 10)) {  // warm up: page faults, caches
    return 1;
  }
  costs();
  std::printf("\nscheduling: normal (SCHED_OTHER)\n");
  if (!runtable(steps)) {
    return 1;
  }
  if (!traveltable(travelspan)) {
    return 1;
  }
  if (rt && realtimeon()) {
    std::printf("\nscheduling: SCHED_FIFO priority %d, memory locked\n",
                sched_get_priority_min(SCHED_FIFO));
    bool ok = runtable(steps);
    realtimeoff();
    if (!ok) {
      return 1;
    }
  }
  return 0;
}
