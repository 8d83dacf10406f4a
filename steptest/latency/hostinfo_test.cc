// What Linux tells of the PC, read from a tree laid out as /proc and /sys
// are.
#include "hostinfo.h"

#include <gtest/gtest.h>

#include <string>

#include "scratchtree.h"

namespace {

class HostTree : public ScratchTree {};

TEST_F(HostTree, Everything) {
  file("/proc/cpuinfo",
       "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) "
       "i5-4570 CPU @ 3.20GHz\nflags\t\t: fpu\n\nprocessor\t: 1\nmodel name\t: other\n");
  file("/sys/kernel/realtime", "1\n");
  file("/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor", "performance\n");
  file("/proc/cmdline", "BOOT_IMAGE=/vmlinuz ro quiet isolcpus=2,3 -- isolcpus=9\n");
  file("/proc/sys/kernel/sched_rt_runtime_us", "-1\n");
  file("/proc/sys/kernel/sched_rt_period_us", "1000000\n");
  hostinfo h = hostinfoof(root);
  EXPECT_EQ(h.cpu, "Intel(R) Core(TM) i5-4570 CPU @ 3.20GHz");
  EXPECT_FALSE(h.kernel.empty());
  EXPECT_TRUE(h.realtime);
  EXPECT_EQ(h.governor, "performance");
  EXPECT_EQ(h.isolcpus, "2,3");
  EXPECT_EQ(h.rtruntime, -1);
  EXPECT_EQ(h.rtperiod, 1000000);
}

// Nothing there: each part unknown, and no isolcpus that only the init's
// arguments name.
TEST_F(HostTree, Nothing) {
  file("/proc/cmdline", "ro quiet -- isolcpus=1\n");
  hostinfo h = hostinfoof(root);
  EXPECT_EQ(h.cpu, "");
  EXPECT_EQ(h.realtime, h.kernel.find("PREEMPT_RT") != std::string::npos);
  EXPECT_EQ(h.governor, "");
  EXPECT_EQ(h.isolcpus, "");
  EXPECT_EQ(h.rtruntime, -2);
  EXPECT_EQ(h.rtperiod, 0);
}

}  // namespace
