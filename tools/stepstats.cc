/*
 * Sorts its own copy of the values, then reads each figure off by index.
 */
#include "stepstats.h"

#include <algorithm>

stepstats stepstatsof(std::vector<int64_t> values) {
  stepstats s = {values.size(), 0, 0, 0};
  // With n = 0 the rank would be 0 and rank - 1 would wrap around.
  if (values.empty()) {
    return s;
  }
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  s.median = n % 2 ? static_cast<double>(values[n / 2])
                   : (static_cast<double>(values[n / 2 - 1]) + values[n / 2]) / 2;
  size_t rank = (99 * n + 99) / 100;  // ceil(0.99 n), at least 1
  s.p99 = values[rank - 1];
  s.max = values[n - 1];
  return s;
}
