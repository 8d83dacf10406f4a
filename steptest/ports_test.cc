// The timer routines on the simulated PC with the virtual clock: the exact
// port accesses and the length of every wait in ticks.
#include "ports.h"

#include <gtest/gtest.h>

#include <vector>

#include "simpc.h"
#include "testlog.h"

namespace {

class PortsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    simreset(false);
    sim.logging = true;
    sim.portb = portbgate;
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

TEST_F(PortsTest, TimerDelayBytesAndWaits) {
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
TEST_F(PortsTest, SingleWaitAccesses) {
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
TEST_F(PortsTest, Timer2OnOff) {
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

}  // namespace
