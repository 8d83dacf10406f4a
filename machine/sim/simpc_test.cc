// The simulated PC's timer model and clocks.
#include "simpc.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdio>

#include "hardware.h"

static bool timerout() {
  return siminb(portb) & portbtimer2out;
}

// Ticks from now until the first read of port B that sees the output high.
static int64_t ticksuntilout() {
  int64_t start = sim.now;
  while (!timerout()) {
  }
  return sim.now - 1 - start;
}

// The counter runs only while the gate is open: a wait cannot end early or
// run on with the gate closed.
TEST(SimPc, CountsOnlyWithGateOpen) {
  simreset(false);
  simoutb(timercmdport, timer2oneshot);
  EXPECT_FALSE(timerout());
  simoutb(timer2port, 10);
  simoutb(timer2port, 0);
  for (int i = 0; i < 50; i++) {
    ASSERT_FALSE(timerout()) << i;
  }
  int64_t opened = sim.now;
  simoutb(portb, portbgate);  // counts from this access on
  for (int i = 0; i < 3; i++) {
    ASSERT_FALSE(timerout());
  }
  EXPECT_EQ(sim.now - opened, 4);
  simoutb(portb, 0);  // 4 ticks counted at this access, then paused
  for (int i = 0; i < 50; i++) {
    ASSERT_FALSE(timerout());
  }
  simoutb(portb, portbgate);  // the access itself is the tick the count resumes
  EXPECT_EQ(ticksuntilout(), 10 - 4 - 1);
  EXPECT_EQ(sim.badcommands, 0);
}

// Mode 3 and the power-on state read high; a command for another channel or
// with BCD counting is not taken as one for channel 2.
TEST(SimPc, CommandDecoding) {
  simreset(false);
  EXPECT_TRUE(timerout());
  simoutb(timercmdport, timer2oneshot);
  EXPECT_EQ(sim.mode, 0);
  EXPECT_FALSE(timerout());
  simoutb(timercmdport, 0x36);  // channel 0, mode 3
  simoutb(timercmdport, 0xB1);  // channel 2, mode 0, BCD
  EXPECT_EQ(sim.badcommands, 2);
  EXPECT_EQ(sim.mode, 0);
  simoutb(timercmdport, timer2square);
  EXPECT_EQ(sim.mode, 3);
  EXPECT_TRUE(timerout());
}

TEST(SimPc, FinalStateLine) {
  simreset(false);
  simoutb(dataport, 0x0C);
  simoutb(portb, 0x4D);
  simoutb(timercmdport, timer2oneshot);
  char buf[100] = {};
  FILE *f = fmemopen(buf, sizeof buf, "w");
  ASSERT_NE(f, nullptr);
  simprintstate(f);
  fclose(f);
  EXPECT_STREQ(buf, "simpc: data=0x0c portb=0x4d timer2 mode=0\n");
}

// The real-time clock runs at the timer's rate.
TEST(SimPc, RealTimeClockRate) {
  simreset(true);
  int64_t t0 = simticks();
  int64_t n0 = simns();
  timespec ts = {0, 20000000};  // 20 ms
  nanosleep(&ts, nullptr);
  int64_t ticks = simticks() - t0;
  int64_t ns = simns() - n0;
  EXPECT_GE(ns, 20000000);
  EXPECT_NEAR(static_cast<double>(ticks), ns * 1.193182e-3, 2.0);
}
