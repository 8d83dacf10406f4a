// Summary figures of a list of step interval errors: median (the mean of
// the two middle values for an even count), p99 (nearest rank: the smallest
// value with at least 99% of the values at or below it) and maximum.
#ifndef TOOLS_STEPSTATS_H_
#define TOOLS_STEPSTATS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

struct stepstats {
  size_t count;  // 0: no values, the figures are 0
  double median;
  int64_t p99;
  int64_t max;
};

stepstats stepstatsof(std::vector<int64_t> values);

#endif  // TOOLS_STEPSTATS_H_
