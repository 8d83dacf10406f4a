// The punch among the machine's moves: its line at rest before the first
// write and at the end, fired for its time and released before anything
// moves, cut at once by a stop signal; and a pause that ends the run.
#include "move.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "freshpc.h"
#include "punchline.h"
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
  movebegin({false, false, false, nullptr, 0});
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
    movebegin({false, false, false, nullptr, 0});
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
  movebegin({false, false, false, nullptr, 0});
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
    movebegin({false, false, false, nullptr, 0});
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
  movesetup s = {false, true, false, nullptr, 0};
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

}  // namespace
