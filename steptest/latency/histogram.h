// A histogram of values in nanoseconds at a fixed resolution, for nearest-rank
// percentiles without keeping every value: bins of binns over [lo, hi), and
// the values outside that range kept exactly, up to a bound. Its memory is
// taken once by histogramsetup; adding a value never allocates (so it may run
// with the memory locked).
#ifndef STEPTEST_LATENCY_HISTOGRAM_H_
#define STEPTEST_LATENCY_HISTOGRAM_H_

#include <cstddef>
#include <cstdint>
#include <vector>

struct histogram {
  int64_t lo, binns;
  std::vector<uint32_t> bins;
  std::vector<int64_t> outside;  // values outside [lo, hi), as many as fit
  uint64_t outsidelost;          // values outside that did not fit
  uint64_t count;
  int64_t min, max;
  double sum;
};

// An empty histogram over [lo, hi) with bins of binns, keeping at most
// outsidemax values outside it.
void histogramsetup(histogram &h, int64_t lo, int64_t hi, int64_t binns,
                    size_t outsidemax);

void histogramadd(histogram &h, int64_t value);

// The nearest-rank percentile of permille (1 to 1000: 500 is the median,
// 999 p99.9): the smallest value with at least that share of the values at
// or below it, as the lower edge of its bin, or exactly when it lies outside
// the bins. INT64_MIN or INT64_MAX when it lies among values that did not
// fit; 0 for an empty histogram.
int64_t histogrampercentile(const histogram &h, int permille);

// How many values lie in [from, to) (both on bin edges within the range).
uint64_t histogramcount(const histogram &h, int64_t from, int64_t to);

#endif  // STEPTEST_LATENCY_HISTOGRAM_H_
