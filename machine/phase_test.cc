// The phase drive: the bytes written for each step.
#include "phase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hardware.h"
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
// leaves the other's index alone. The two motors stepped in turn: after each
// step the byte on the port and both indexes.
TEST(Phase, MotorsNeverMixed) {
  struct turn {
    bool roll_motor;
    int step;
    int data;
    int16_t carriage, roll;  // indexes after the step
  };
  const turn turns[] = {
      {false, 2, 0x06, 2, 0},  {true, 1, 0x40, 2, 1},   {false, -1, 0x04, 1, 1},
      {true, 2, 0x20, 1, 3},   {false, 1, 0x06, 2, 3},  {true, 1, 0x30, 2, 4},
      {false, -2, 0x0C, 0, 4}, {true, 1, 0x10, 0, 5},   {false, -1, 0x08, 7, 5},
      {true, 2, 0x80, 7, 7},   {false, -1, 0x09, 6, 7}, {true, 2, 0x40, 6, 1},
      {false, 2, 0x0C, 0, 1},  {true, 1, 0x60, 0, 2},
  };
  simreset(false);
  sim.logging = true;
  carriagephase = 0;
  rollphase = 0;
  for (const turn &t : turns) {
    SCOPED_TRACE(std::string(t.roll_motor ? "roll " : "carriage ") +
                 std::to_string(t.step));
    if (t.roll_motor) {
      steproll(t.step);
    } else {
      stepcarriage(t.step);
    }
    EXPECT_EQ(sim.data, t.data);
    EXPECT_EQ(carriagephase, t.carriage);
    EXPECT_EQ(rollphase, t.roll);
  }
  holdcarriage();
  EXPECT_EQ(sim.data, 0x0C);
  coilsoff();
  EXPECT_EQ(sim.data, 0);
  EXPECT_EQ(writesof(sim.log).size(), std::size(turns) + 2);
}

}  // namespace
