#include "units.h"

#include <gtest/gtest.h>

namespace {

TEST(Units, MillimetresReadExactly) {
  struct {
    const char *text;
    bool ok;
    uint64_t carriage, roller;
  } cases[] = {
      {"0.05,0.1", true, 50000000, 100000000},
      {"1000,0.000000001", true, 1000000000000, 1},
      {"5.,.5", true, 5000000000, 500000000},
      {"0.0282,3", true, 28200000, 3000000000},
      {"1000.000000001,1", false, 0, 0},
      {"0.0000000001,1", false, 0, 0},
      {"0,1", false, 0, 0},
      {"1,", false, 0, 0},
      {"1,2,3", false, 0, 0},
      {" 1,2", false, 0, 0},
      {"99999999999999999999,1", false, 0, 0},
  };
  for (const auto &c : cases) {
    planscale mm;
    EXPECT_EQ(planparsemm(c.text, &mm), c.ok) << c.text;
    EXPECT_EQ(mm.given, c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(mm.carriage, c.carriage) << c.text;
      EXPECT_EQ(mm.roller, c.roller) << c.text;
    }
  }
  EXPECT_EQ(planmm(50000000), "0.05");
  EXPECT_EQ(planmm(1000000000000), "1000");
  EXPECT_EQ(planmm(1), "0.000000001");
  EXPECT_EQ(planmm(28200000), "0.0282");
}

}  // namespace
