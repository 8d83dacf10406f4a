// The machine's moves on the simulated PC: the punch, its line at rest
// before the first write and at the end, fired for its time and released
// before anything moves, cut at once by a stop signal; a pause that ends the
// run; on the virtual clock, a ramped move's steps at the ramp's times, and
// a key in the middle of one, after which it ramps down before it stops; a
// move without a ramp stops after its step.
#include "move.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "freshpc.h"
#include "punchline.h"
#include "ramp.h"
#include "testlog.h"

namespace {

const uint16_t controlport = dataport + controloffset;

struct MoveTest : testing::Test {
  void SetUp() override {
    freshpc();
    punchlineuse(17, true);
  }
  void TearDown() override { punchlineuse(0, true); }
  // The writes to the data and control registers, with their ticks.
  std::vector<simaccess> portwrites() {
    std::vector<simaccess> out;
    for (const simaccess &a : sim.log) {
      if (!a.read && (a.port == dataport || a.port == controlport)) {
        out.push_back(a);
      }
    }
    return out;
  }
};

TEST_F(MoveTest, ThePunchFiresForItsTimeThenLeavesThePaper) {
  movebegin({false, false, false, nullptr, 0, {}, {}});
  ASSERT_EQ(carriageto(2, 100, 2), movedone);
  bool fired = false;
  ASSERT_EQ(punchfor(1000, 500, 2, &fired), movedone);
  EXPECT_TRUE(fired);
  ASSERT_EQ(carriageto(3, 100, 2), movedone);
  moveend();
  std::vector<simaccess> w = portwrites();
  std::vector<portwrite> got;
  for (const simaccess &a : w) {
    got.push_back({a.port, a.value});
  }
  // The punch at rest before the first write and at the end; its pin 17
  // high (the register's bit 3 clear) only while it fires; the carriage's
  // pattern held meanwhile.
  std::vector<portwrite> want = {
      {controlport, 0x0B}, {dataport, 12},      {dataport, 6},
      {dataport, 3},       {controlport, 0x03}, {controlport, 0x0B},
      {dataport, 9},       {controlport, 0x0B}, {dataport, 0}};
  EXPECT_EQ(got, want);
  // The punch time to the tick, but for the accesses of timer 2's reload;
  // the release time before the next step.
  int64_t fire = w[4].tick, rest = w[5].tick, next = w[6].tick;
  EXPECT_GE(rest - fire, 1000);
  EXPECT_LE(rest - fire, 1000 + 12);
  EXPECT_GE(next - rest, 500);
  EXPECT_LE(next - rest, 500 + 12);
  EXPECT_EQ(punchesmade, 1);
}

// A punch longer than a single wait of the timer (65,535 ticks) lasts its
// whole time, on either timer.
TEST_F(MoveTest, ALongPunchLastsItsWholeTime) {
  for (timerkind timer : {timerpit, timerclock}) {
    SCOPED_TRACE(timer == timerpit ? "timer 2" : "clock");
    SetUp();
    timeruse(timer);
    movebegin({false, false, false, nullptr, 0, {}, {}});
    bool fired = false;
    ASSERT_EQ(punchfor(178977, 0, 2, &fired), movedone);
    moveend();
    std::vector<simaccess> w = portwrites();
    ASSERT_GE(w.size(), 4u);
    int64_t length = w[3].tick - w[2].tick;  // fired, then at rest
    EXPECT_GE(length, 178977);
    EXPECT_LE(length, 178977 + 40);
  }
  timeruse(timerpit);
}

TEST_F(MoveTest, NoPunchLineNoControlRegister) {
  punchlineuse(0, true);
  movebegin({false, false, false, nullptr, 0, {}, {}});
  bool fired = false;
  ASSERT_EQ(punchfor(1000, 0, 2, &fired), movedone);
  moveend();
  for (const simaccess &a : sim.log) {
    EXPECT_FALSE(!a.read && a.port == controlport) << "a control register write";
  }
  EXPECT_EQ(sim.control, 0x0C) << "as the PC's firmware left it";
}

TEST_F(MoveTest, AStopSignalEndsThePunchAtOnce) {
  for (timerkind timer : {timerpit, timerclock}) {
    SCOPED_TRACE(timer == timerpit ? "timer 2" : "clock");
    SetUp();
    timeruse(timer);
    movebegin({false, false, false, nullptr, 0, {}, {}});
    sim.eventtick = 50000;
    sim.event = [] { signalsnote(SIGTERM); };
    bool fired = false;
    EXPECT_EQ(punchfor(1000000, 1000, 2, &fired), movestopped);
    EXPECT_TRUE(fired);
    EXPECT_EQ(sim.control, 0x0B);
    std::vector<simaccess> w = portwrites();
    ASSERT_GE(w.size(), 4u);
    EXPECT_EQ(w.back().value, 0x0B);
    EXPECT_GE(w.back().tick, 50000);
    EXPECT_LE(w.back().tick, 50000 + 5);
    moveend();
    EXPECT_EQ(sim.data, 0);
  }
  timeruse(timerpit);
}

TEST_F(MoveTest, APauseEndsTheRunWhenItSaysSo) {
  movesetup s = {false, true, false, nullptr, 0, {}, {}};
  s.pauseends = true;
  movebegin(s);
  script.keys = {{100000000, "k"}};
  script.pausetick = 3000;
  script.pauseticks = 100000;
  EXPECT_EQ(carriageto(100, 1000, 2), movepaused);
  // The coils and the punch off at the pause and left off after it.
  EXPECT_EQ(sim.data, 0);
  EXPECT_EQ(sim.control, 0x0B);
  bool fired = true;
  EXPECT_EQ(punchfor(1000, 0, 2, &fired), movepaused);
  EXPECT_FALSE(fired);
  EXPECT_EQ(rollerby(10, 1000, 2), movepaused);
  std::vector<simaccess> w = portwrites();
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(w.back().port, dataport);
  EXPECT_EQ(w.back().value, 0) << "nothing written after the pause";
  moveend();
}

// The ticks of the data register's writes after the hold pattern of
// movebegin: one a step.
std::vector<int64_t> steptimes() {
  std::vector<int64_t> out;
  for (const simaccess &a : sim.log) {
    if (!a.read && a.port == dataport) {
      out.push_back(a.tick);
    }
  }
  out.erase(out.begin());
  return out;
}

// A run on the clock timer, whose deadlines the virtual clock keeps to the
// tick, with the carriage's ramp; keys read when the script has them.
void begin(const moveramp &carriage, bool keys) {
  freshpc();
  timeruse(timerclock);
  movebegin({false, keys, false, nullptr, 0, carriage, {}});
}

const moveramp ramped = {3580, 2000};  // 3000 us, 2000 steps/s^2

// Each step's time from the write of its pattern to the next write, against
// the ramp's for a move of n steps at a top of 2386 ticks: within a tick
// (the wait's last turn and the write take a tick each), and none of it
// adding up.
void expectschedule(const std::vector<int64_t> &t, int64_t n) {
  ramp r = rampmake(2386, ramped.start, ramped.accel, timerhz);
  ASSERT_GE(int64_t(t.size()), n);
  for (int64_t i = 1; i < n; i++) {
    ASSERT_NEAR(t[i] - t[i - 1], rampinterval(r, n, i), 1) << i;
    ASSERT_NEAR(t[i] - t[0], rampend(r, n, i), 2) << i;
  }
}

TEST(Move, RampedMoveKeepsTheSchedule) {
  begin(ramped, false);
  ASSERT_EQ(carriageto(1000, 2386, 1), movedone);
  moveend();
  EXPECT_EQ(carriageat, 1000);
  std::vector<int64_t> t = steptimes();
  t.pop_back();  // the coils off
  // The last step's wait ends where the coils go off.
  expectschedule(t, 1000);
}

TEST(Move, AKeyRampsDownBeforeTheMoveStops) {
  // A key at the top: the move goes on down the ramp, its steps made at
  // the times they had, and stops after the ramp's steps down, the last
  // at the start's step time.
  begin(ramped, true);
  ramp r = rampmake(2386, ramped.start, ramped.accel, timerhz);
  script.keys = {{300000, "k"}};
  ASSERT_EQ(carriageto(1000, 2386, 1), moveasked);
  moveend();
  int64_t made = carriageat, asked = made - r.steps;
  EXPECT_GT(asked, r.steps);
  EXPECT_LT(made, 1000 - r.steps);
  EXPECT_EQ(rampstop(r, 1000, asked), made);
  std::vector<int64_t> t = steptimes();
  ASSERT_EQ(int64_t(t.size()), made + 1);
  expectschedule(t, made);
  EXPECT_NEAR(t[size_t(made)] - t[size_t(made - 1)], ramped.start, 1);

  // Without a ramp it stops after the step it is making.
  begin({}, true);
  script.keys = {{300000, "k"}};
  ASSERT_EQ(carriageto(1000, 2386, 1), moveasked);
  moveend();
  t = steptimes();
  EXPECT_EQ(int64_t(t.size()), carriageat + 1);
  EXPECT_LE(300000 - (t[t.size() - 2] - t[0]), 2386 + 1200);
}

}  // namespace
