// The speed ramp's schedule against the exact times of constant
// acceleration, its parts, and the stop asked for in the middle of a move.
#include "ramp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const int64_t hz = 1193182;

// The exact end of step k of the ramp up, from rest at x0 of the schedule
// t(x) = sqrt(2x / a), x0 found by halving so that its next step lasts start.
struct exact {
  long double a, x0;
};

exact exactof(int64_t start, double accel) {
  long double a = accel / ((long double)hz * hz);
  auto t = [a](long double x) { return sqrtl(2 * x / a); };
  long double lo = 0, hi = 1e15L;
  for (int n = 0; n < 200; n++) {
    long double mid = (lo + hi) / 2;
    (t(mid + 1) - t(mid) > start ? lo : hi) = mid;
  }
  return {a, lo};
}

long double exactat(const exact &e, int64_t k) {
  return sqrtl(2 * (e.x0 + k) / e.a) - sqrtl(2 * e.x0 / e.a);
}

TEST(Ramp, NoneWithoutAStartLongerThanTheTop) {
  for (ramp r : {rampmake(2386, 0, 20000, hz), rampmake(2386, 2386, 20000, hz),
                 rampmake(2386, 2000, 20000, hz), rampmake(2386, 3579, 0, hz)}) {
    EXPECT_EQ(r.steps, 0);
    for (int64_t i = 0; i <= 7; i++) {
      EXPECT_EQ(rampend(r, 7, i), i * 2386);
      EXPECT_EQ(rampstop(r, 7, i), i);
    }
    EXPECT_EQ(rampinterval(r, 7, 3), 2386);
    EXPECT_EQ(rampextra(r, 1000000000), 0);
  }
}

TEST(Ramp, TrapezoidOnTheExactSchedule) {
  // From 3579 ticks (3 ms) to 2386 (2 ms) at 2000 steps/s^2: the ramp up's
  // steps are those longer than the top, each ending within half a tick of
  // the exact time, the ramp down the same backwards; the top in between.
  const int64_t top = 2386, start = 3579, n = 10000;
  ramp r = rampmake(top, start, 2000, hz);
  exact e = exactof(start, 2000);
  ASSERT_GT(r.steps, 10);
  EXPECT_GT(exactat(e, r.steps) - exactat(e, r.steps - 1), top);
  EXPECT_LE(exactat(e, r.steps + 1) - exactat(e, r.steps), top);
  rampparts p = rampsplit(r, n);
  EXPECT_EQ(p.up, r.steps);
  EXPECT_EQ(p.down, r.steps);
  EXPECT_EQ(p.top, n - 2 * r.steps);
  long double total = 2 * exactat(e, r.steps) + (long double)(p.top) * top;
  int64_t sum = 0;
  for (int64_t i = 1; i <= n; i++) {
    long double want = i <= p.up ? exactat(e, i)
                       : i <= n - p.down
                           ? exactat(e, p.up) + (long double)(i - p.up) * top
                           : total - exactat(e, n - i);
    int64_t end = rampend(r, n, i);
    ASSERT_LE(fabsl(end - want), 0.5L + 1e-6L) << i;
    sum += rampinterval(r, n, i);
    ASSERT_EQ(sum, end) << i;
  }
  EXPECT_EQ(rampinterval(r, n, 1), start);
  EXPECT_EQ(rampinterval(r, n, n), start);
  EXPECT_EQ(rampinterval(r, n, p.up + 1), top);
  EXPECT_EQ(rampend(r, n, n), n * top + rampextra(r, n));
}

TEST(Ramp, TriangleOfAShortMove) {
  // Too short for the top: up to its middle and down again, the middle step
  // the shortest and still longer than the top.
  ramp r = rampmake(2386, 3579, 2000, hz);
  for (int64_t n : {int64_t{1}, int64_t{2}, int64_t{9}, int64_t{10}, 2 * r.steps - 1}) {
    rampparts p = rampsplit(r, n);
    EXPECT_EQ(p.top, 0) << n;
    EXPECT_EQ(p.up, (n + 1) / 2) << n;
    std::vector<int64_t> iv;
    for (int64_t i = 1; i <= n; i++) {
      iv.push_back(rampinterval(r, n, i));
    }
    EXPECT_EQ(iv.front(), 3579);
    EXPECT_EQ(iv.back(), 3579);
    for (int64_t i = 0; i < n; i++) {
      EXPECT_LE(std::llabs(iv[i] - iv[n - 1 - i]), 1) << n << " " << i;
      EXPECT_GT(iv[i], 2386);
    }
  }
}

TEST(Ramp, HighAccelerationAndLongMoves) {
  // Even the first step from rest shorter than the start: the first step
  // still lasts the start, the next ones at once shorter.
  ramp r = rampmake(100, 3579, 1e9, hz);
  EXPECT_LT(r.offset, 0);
  EXPECT_EQ(rampinterval(r, 50, 1), 3579);
  EXPECT_LT(rampinterval(r, 50, 2), 3579);
  EXPECT_EQ(rampinterval(r, 50, 50), 3579);
  // A gentle ramp over a long move ends where its parts say, without
  // overflow: a billion steps at the top.
  ramp slow = rampmake(2386, 3579, 10, hz);
  int64_t n = 1000000000;
  rampparts p = rampsplit(slow, n);
  EXPECT_EQ(rampend(slow, n, n), n * 2386 + rampextra(slow, n));
  EXPECT_GT(rampextra(slow, n), 0);
  EXPECT_EQ(rampinterval(slow, n, p.up + 1), 2386);
  // In microseconds, as the plan counts: the same times but for the step
  // times' own rounding to ticks (2386 ticks is 1999.7 us).
  ramp us = rampmake(2000, 3000, 2000, 1000000);
  ramp ticks = rampmake(2386, 3579, 2000, hz);
  EXPECT_EQ(us.steps, ticks.steps);
  EXPECT_NEAR(
      double(rampend(us, 500, 500)) * 1e-6 * hz / double(rampend(ticks, 500, 500)), 1,
      0.0005);
}

TEST(Ramp, StopAskedMidMove) {
  // A stop asked after step i: the steps made keep their times, and the
  // move ends with the ramp down from the speed it had, its last step the
  // start's.
  ramp r = rampmake(2386, 3579, 2000, hz);
  const int64_t n = 1000;
  rampparts p = rampsplit(r, n);
  for (int64_t i : {int64_t{0}, int64_t{1}, int64_t{5}, p.up, p.up + 1, n / 2, n - p.down,
                    n - p.down + 1, n - 1, n}) {
    int64_t m = rampstop(r, n, i);
    EXPECT_GE(m, i);
    EXPECT_LE(m, n);
    for (int64_t k = 1; k <= i; k++) {
      ASSERT_EQ(rampend(r, m, k), rampend(r, n, k)) << i << " " << k;
    }
    if (m > 0) {
      EXPECT_EQ(rampinterval(r, m, m), 3579) << i;
    }
    EXPECT_EQ(rampstop(r, m, i), m) << i;
  }
  EXPECT_EQ(rampstop(r, n, 5), 9);
  EXPECT_EQ(rampstop(r, n, n / 2), n / 2 + r.steps);
  EXPECT_EQ(rampstop(r, n, n - 3), n);
}

}  // namespace
