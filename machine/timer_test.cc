// The timer routines on the simulated PC with the virtual clock: the exact
// port accesses and the length of every wait in ticks.
#include "timer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "dataout.h"
#include "freshpc.h"
#include "hardware.h"
#include "phase.h"
#include "signals.h"
#include "simpc.h"
#include "testlog.h"

namespace {

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    freshpc();
    sim.portb = portbgate;
  }
  void TearDown() override {
    timeruse(timerpit);
    signalsforget();
  }
};

struct delaycase {
  int32_t n;
  std::vector<int64_t> waits;  // the single waits in ticks
};

// hi x 65,535 + r ticks when hi > 0, else r; an r of 0 counts as 65,536.
const delaycase delaycases[] = {
    {1000, {1000}},
    {65536 + 1000, {65535, 1000}},
    {0, {65536}},
    {1, {1}},
    {65535, {65535}},
    {65536, {65535, 65536}},
    {3 * 65536 + 7, {65535, 65535, 65535, 7}},
    {-1, {65535}},
    {-65536 + 5, {5}},
    {INT32_MIN, {65536}},
};

TEST_F(TimerTest, TimerDelayBytesAndWaits) {
  for (const delaycase &c : delaycases) {
    SCOPED_TRACE(c.n);
    SetUp();
    timerdelay(c.n);
    std::vector<portwrite> want;
    for (int64_t w : c.waits) {
      int64_t count = w & 0xFFFF;
      want.push_back({timercmdport, timer2oneshot});
      want.push_back({timer2port, static_cast<int>(count & 0xFF)});
      want.push_back({timer2port, static_cast<int>(count >> 8)});
    }
    EXPECT_EQ(writesof(sim.log), want);
    std::vector<int64_t> got;
    for (const timerwait &w : waitsof(sim.log)) {
      got.push_back(w.ticks());
    }
    EXPECT_EQ(got, c.waits);
    for (const simaccess &a : sim.log) {
      EXPECT_TRUE(a.irqoff) << "access at tick " << a.tick;
    }
    EXPECT_FALSE(sim.irqoff);
  }
}

// Every access of one wait, in order, including the read of port B between
// the two count bytes and the poll of bit 5.
TEST_F(TimerTest, SingleWaitAccesses) {
  timerdelay(1000);
  struct access {
    bool read;
    uint16_t port;
    int value;
    int64_t repeat;
  };
  const access want[] = {
      {false, timercmdport, 0xB0, 1}, {false, timer2port, 0xE8, 1},
      {true, portb, 0x01, 1},         {false, timer2port, 0x03, 1},
      {true, portb, 0x01, 999},       {true, portb, 0x21, 1},
  };
  ASSERT_EQ(sim.log.size(), std::size(want));
  for (size_t i = 0; i < sim.log.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sim.log[i].read, want[i].read);
    EXPECT_EQ(sim.log[i].port, want[i].port);
    EXPECT_EQ(sim.log[i].value, want[i].value);
    EXPECT_EQ(sim.log[i].repeat, want[i].repeat);
  }
}

// The gate and speaker bits change, the others of port B are kept; the
// timer goes back to square-wave mode with no count written.
TEST_F(TimerTest, Timer2OnOff) {
  sim.portb = 0x0E;  // speaker on, gate closed, bits 2 and 3 set
  timer2on();
  EXPECT_EQ(sim.portb & (portbgate | portbspeaker), portbgate);
  EXPECT_EQ(sim.portb & 0x0C, 0x0C);
  timer2off();
  EXPECT_EQ(sim.portb & 0x0F, 0x0C);
  EXPECT_EQ(sim.mode, 3);
  std::vector<portwrite> want = {
      {portb, 0x2D}, {timercmdport, timer2square}, {portb, 0x2C}};
  EXPECT_EQ(writesof(sim.log), want);
  ASSERT_EQ(sim.log.size(), 5u);
  EXPECT_TRUE(sim.log[0].read);
  EXPECT_TRUE(sim.log[3].read);
  for (const simaccess &a : sim.log) {
    EXPECT_TRUE(a.irqoff);
  }
  EXPECT_FALSE(sim.irqoff);
}

// The ticks of the data writes in the log.
std::vector<int64_t> writeticks() {
  std::vector<int64_t> t;
  for (const simaccess &a : sim.log) {
    if (!a.read && a.port == dataport) {
      t.push_back(a.tick);
    }
  }
  return t;
}

// Clock timer: the same length of wait as timer 2 for every step time, and
// no access to timer 2 or port B at all, timer2on and timer2off included.
TEST_F(TimerTest, ClockWaitsAsLongAsTimer2) {
  for (const delaycase &c : delaycases) {
    SCOPED_TRACE(c.n);
    SetUp();
    timeruse(timerclock);
    timer2on();
    int64_t start = sim.now;
    ASSERT_TRUE(timerdelay(c.n));
    timer2off();
    int64_t want = 0;
    for (int64_t w : c.waits) {
      want += w;
    }
    EXPECT_GE(sim.now - start, want);
    EXPECT_LE(sim.now - start, want + 2);
    EXPECT_TRUE(sim.log.empty());
    EXPECT_EQ(sim.portb, portbgate);
  }
}

// Absolute deadlines: work done between the waits (the key test, the port
// write) does not lengthen the period, and the steps do not drift. A stall
// longer than a step (the program preempted) is followed by a whole period
// from its end, not by a burst of the missed steps.
TEST_F(TimerTest, ClockDeadlinesKeepThePeriod) {
  struct clockcase {
    const char *what;
    int64_t work;        // ticks of other work after each step
    int stallstep;       // the step after which the program stalls, -1: none
    int64_t stallticks;  // how long
  };
  const clockcase cases[] = {
      {"no work", 0, -1, 0},
      {"work of 300 ticks a step", 300, -1, 0},
      {"a stall of 5 steps after step 4", 50, 4, 5000},
  };
  const int64_t period = 1000;
  for (const clockcase &c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    timeruse(timerclock);
    for (int i = 0; i < 12; i++) {
      stepcarriage(2);
      sim.now += c.work + (i == c.stallstep ? c.stallticks : 0);
      ASSERT_TRUE(timerdelay(static_cast<int32_t>(period)));
    }
    std::vector<int64_t> t = writeticks();
    ASSERT_EQ(t.size(), 12u);
    EXPECT_NEAR(t[1] - t[0], 1 + c.work + period,
                1);   // the first wait counts from its start
    size_t grid = 1;  // the steps from here on lie on one grid of the period
    for (size_t i = 2; i < t.size(); i++) {
      SCOPED_TRACE(i);
      if (static_cast<int>(i) == c.stallstep + 1) {
        EXPECT_NEAR(t[i] - t[i - 1], 1 + c.work + c.stallticks + period, 1);
        grid = i;
        continue;
      }
      EXPECT_NEAR(t[i] - t[i - 1], period, 1);
      EXPECT_NEAR(t[i] - t[grid], static_cast<int64_t>(i - grid) * period, 1);
    }
  }
}

// The step's own work, run inside the wait: a work of known length (it
// moves the virtual clock on) leaves every step where it is without it, on
// both timers, while it is shorter than the wait, and runs at least once in
// every wait. A work longer than the wait makes steps late, and then runs
// only once every lookeveryns.
int64_t workticks;            // what the work takes
std::vector<int64_t> workat;  // when it ran

void work() {
  workat.push_back(sim.now);
  sim.now += workticks;
}

TEST_F(TimerTest, WorkRunsInsideTheWait) {
  struct workcase {
    timerkind timer;
    int32_t n;
    int64_t work;
    bool fits;
    int steps;
  };
  const workcase cases[] = {
      {timerpit, 1000, 0, true, 200},      {timerpit, 1000, 300, true, 200},
      {timerpit, 1000, 998, true, 200},    {timerpit, 3 * 65536 + 7, 40000, true, 3},
      {timerpit, 10, 1200, false, 2000},   {timerclock, 1000, 0, true, 200},
      {timerclock, 1000, 300, true, 200},  {timerclock, 1000, 998, true, 200},
      {timerclock, 200000, 4000, true, 3}, {timerclock, 10, 1200, false, 2000},
  };
  for (const workcase &c : cases) {
    const int steps = c.steps;
    SCOPED_TRACE((c.timer == timerpit ? "timer 2, " : "clock, ") + std::to_string(c.n) +
                 " ticks, work of " + std::to_string(c.work));
    std::vector<int64_t> bare;  // the steps without the work
    for (void (*w)() : {static_cast<void (*)()>(nullptr), work}) {
      SetUp();
      timeruse(c.timer);
      workticks = c.work;
      workat.clear();
      for (int i = 0; i < steps; i++) {
        stepcarriage(2);
        ASSERT_TRUE(timerdelay(c.n, w));
      }
      if (w == nullptr) {
        bare = writeticks();
        continue;
      }
      std::vector<int64_t> t = writeticks();
      if (c.fits) {
        EXPECT_EQ(t, bare);
        EXPECT_GE(workat.size(), static_cast<size_t>(steps));
        continue;
      }
      EXPECT_NE(t, bare);
      ASSERT_GE(workat.size(), 2u);
      for (size_t i = 1; i < workat.size(); i++) {
        SCOPED_TRACE(i);
        int64_t gap = workat[i] - workat[i - 1] - c.work;
        EXPECT_GE(gap, nstoticks(lookeveryns));
        EXPECT_LE(gap, nstoticks(lookeveryns) + 2 * c.n + 10);
      }
    }
  }
}

// A stop signal ends a wait at once, whatever its length, on either timer;
// the wait reports it.
TEST_F(TimerTest, StopSignalEndsTheWait) {
  for (timerkind timer : {timerpit, timerclock}) {
    SCOPED_TRACE(timer == timerpit ? "timer 2" : "clock");
    SetUp();
    timeruse(timer);
    sim.eventtick = 200000;
    sim.event = [] { signalsnote(SIGINT); };
    EXPECT_FALSE(timerdelay(INT32_MAX));
    EXPECT_EQ(stopcame(), SIGINT);
    EXPECT_FALSE(timer2isdead());
    EXPECT_GE(sim.now, 200000);
    EXPECT_LE(sim.now, 200000 + 10);
    EXPECT_FALSE(sim.irqoff);
  }
}

// A stop signal that comes between the clock timer's look at the flags and
// its sleep (here: at the clock read just before the sleep) still ends the
// wait at once, not after the sleep.
TEST_F(TimerTest, StopJustBeforeTheSleep) {
  timeruse(timerclock);
  sim.eventtick = 0;
  sim.event = [] {  // the clock read that starts the wait
    sim.eventtick = sim.now;
    sim.event = [] { signalsnote(SIGINT); };  // the next one, in the loop
  };
  EXPECT_FALSE(timerdelay(INT32_MAX));
  EXPECT_EQ(stopcame(), SIGINT);
  EXPECT_LE(sim.now, 10);
}

// A timer whose clock stops: each single wait gives up one second after its
// count was loaded, whether the timer was dead from the start or stopped in
// the middle of a long wait, and says so.
TEST_F(TimerTest, DeadTimerBound) {
  const int64_t second = timerhz;
  struct deadcase {
    int32_t n;
    int64_t stoptick;  // the timer's clock stops here
    int64_t endtick;   // the wait gives up about here
  };
  const deadcase cases[] = {
      {1000, 0, second},
      {0, 0, second},
      // Three chunks of 0xFFFF and one of 7; the clock stops in the second.
      {3 * 65536 + 7, 100000, 65535 + 6 + second},
  };
  for (const deadcase &c : cases) {
    SCOPED_TRACE(c.n);
    SetUp();
    sim.eventtick = c.stoptick;
    sim.event = [] { sim.timerstopped = true; };
    EXPECT_FALSE(timerdelay(c.n));
    EXPECT_TRUE(timer2isdead());
    EXPECT_EQ(stopcame(), 0);
    EXPECT_GE(sim.now, c.endtick - 10);
    EXPECT_LE(sim.now, c.endtick + 2 * timer2pollsperclock + 10);
    EXPECT_FALSE(sim.irqoff);
  }
  // A wait that runs out in time is not cut short by the bound.
  SetUp();
  EXPECT_TRUE(timerdelay(65535));
  EXPECT_FALSE(timer2isdead());
}

// The program stopped or preempted for longer than the bound in the middle
// of a wait (SIGSTOP, a debugger, a loaded machine): the timer ran out
// meanwhile, so the wait ends as usual, wherever in the poll loop the pause
// fell, also between a poll and the look at the clock.
TEST_F(TimerTest, PausedWaitIsNotDead) {
  for (int64_t at = 0; at < 1100; at++) {
    SCOPED_TRACE(at);
    SetUp();
    sim.eventtick = at;
    sim.event = [] { sim.now += 2 * timerhz; };
    EXPECT_TRUE(timerdelay(1000));
    EXPECT_FALSE(timer2isdead());
  }
}

// The timer's ticks in nanoseconds, rounded down, exact over a year.
TEST(Ticks, ToNanoseconds) {
  EXPECT_EQ(tickstons(0), 0);
  EXPECT_EQ(tickstons(1193182), 1000000000);
  EXPECT_EQ(tickstons(1193182LL * 3600 * 24 * 365), 1000000000LL * 3600 * 24 * 365);
  EXPECT_EQ(tickstons(1000), 838095);
  EXPECT_EQ(nstoticks(838095), 999);
  EXPECT_EQ(nstoticks(838096), 1000);
}

}  // namespace
