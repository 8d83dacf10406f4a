// The phase drive: the bytes written for each step.
#include "phase.h"

#include <gtest/gtest.h>

#include <vector>

#include "ports.h"
#include "simpc.h"
#include "testlog.h"

namespace {

struct phasecase {
  const char *name;
  int16_t carriage, roll;  // phases at the start
  bool roll_motor;
  std::vector<int> steps;
  std::vector<int> want;  // bytes on the data port
};

const phasecase phasecases[] = {
    {"carriage +2 from 0", 0, 0, false, {2, 2, 2, 2}, {6, 3, 9, 12}},
    {"carriage -2 from 0", 0, 0, false, {-2, -2, -2, -2}, {9, 3, 6, 12}},
    {"carriage -1 from 0", 0, 0, false, {-1}, {8}},
    {"carriage +1 all round",
     0,
     0,
     false,
     {1, 1, 1, 1, 1, 1, 1, 1},
     {4, 6, 2, 3, 1, 9, 8, 12}},
    {"full steps after a half step", 0, 0, false, {1, 2, 2, 2, 2}, {4, 2, 1, 8, 4}},
    {"full steps in after three half steps",
     0,
     0,
     false,
     {-1, -1, -1, -2, -2},
     {8, 9, 1, 2, 4}},
    {"roll +2 from 0", 0, 0, true, {2}, {0x60}},
    {"roll +1 from 0", 0, 0, true, {1}, {0x40}},
    {"roll +1 from 7", 0, 7, true, {1, 2}, {0xC0, 0x60}},
};

TEST(Phase, Sequences) {
  for (const phasecase &c : phasecases) {
    SCOPED_TRACE(c.name);
    simreset(false);
    sim.logging = true;
    carriagephase = c.carriage;
    rollphase = c.roll;
    for (int d : c.steps) {
      if (c.roll_motor) {
        steproll(d);
      } else {
        stepcarriage(d);
      }
    }
    std::vector<portwrite> want;
    for (int v : c.want) {
      want.push_back({dataport, v});
    }
    EXPECT_EQ(writesof(sim.log), want);
  }
}

// Each write carries one motor only, from its own index; stepping one motor
// leaves the other's index alone.
TEST(Phase, MotorsNeverMixed) {
  simreset(false);
  sim.logging = true;
  carriagephase = 0;
  rollphase = 0;
  const int carriagesteps[] = {2, -1, 1, -2, -1, -1, 2};
  const int rollsteps[] = {1, 2, 1, 1, 2, 2, 1};
  int16_t carriage = 0, roll = 0;
  for (int i = 0; i < 7; i++) {
    stepcarriage(carriagesteps[i]);
    carriage = static_cast<int16_t>((carriage + carriagesteps[i]) & 7);
    EXPECT_EQ(sim.data, phasetable[carriage]);
    EXPECT_EQ(rollphase, roll);
    steproll(rollsteps[i]);
    roll = static_cast<int16_t>((roll + rollsteps[i]) & 7);
    EXPECT_EQ(sim.data, phasetable[roll] << 4);
    EXPECT_EQ(carriagephase, carriage);
  }
  holdcarriage();
  EXPECT_EQ(sim.data, phasetable[carriage]);
  coilsoff();
  EXPECT_EQ(sim.data, 0);
  EXPECT_EQ(writesof(sim.log).size(), 16u);
}

}  // namespace
