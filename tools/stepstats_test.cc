/*
 * Checks the figures on small lists worked by hand and on runs where 0.99 n is whole or rounds up.
 */
#include "stepstats.h"

#include <gtest/gtest.h>

#include <numeric>

TEST(StepStats, MedianP99Max) {
  EXPECT_EQ(stepstatsof({}).count, 0u);

  stepstats one = stepstatsof({-7});
  EXPECT_EQ(one.median, -7);
  EXPECT_EQ(one.p99, -7);
  EXPECT_EQ(one.max, -7);

  stepstats even = stepstatsof({9, 1, 4, 2});  // unsorted on purpose
  // Sorted 1, 2, 4, 9: the middle pair 2 and 4 averages 3.
  EXPECT_EQ(even.median, 3);
  EXPECT_EQ(even.p99, 9);

  // 1..100: the 99th value; 1..101: ceil(99.99) is the 100th; 1..200: the
  // 198th.
  std::vector<int64_t> v(100);
  std::iota(v.begin(), v.end(), 1);
  EXPECT_EQ(stepstatsof(v).p99, 99);
  EXPECT_EQ(stepstatsof(v).median, 50.5);
  v.push_back(101);
  EXPECT_EQ(stepstatsof(v).p99, 100);
  EXPECT_EQ(stepstatsof(v).median, 51);
  v.resize(200);
  // resize filled the new places with zeros, so the whole run is numbered again.
  std::iota(v.begin(), v.end(), 1);
  EXPECT_EQ(stepstatsof(v).p99, 198);
  EXPECT_EQ(stepstatsof(v).max, 200);
}
