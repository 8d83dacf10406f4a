// The moves on the simulated PC's virtual clock: a ramped move's steps at
// the ramp's times, and a key in the middle of one, after which it ramps
// down before it stops; a move without a ramp stops after its step.
#include "move.h"

#include <gtest/gtest.h>

#include <vector>

#include "freshpc.h"
#include "ramp.h"

namespace {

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
