#include "histogram.h"

#include <algorithm>

void histogramsetup(histogram &h, int64_t lo, int64_t hi, int64_t binns,
                    size_t outsidemax) {
  h.lo = lo;
  h.binns = binns;
  h.bins.assign(static_cast<size_t>((hi - lo) / binns), 0);
  h.outside.clear();
  h.outside.reserve(outsidemax);
  h.outsidelost = 0;
  h.count = 0;
  h.min = INT64_MAX;
  h.max = INT64_MIN;
  h.sum = 0;
}

void histogramadd(histogram &h, int64_t value) {
  h.count++;
  h.min = std::min(h.min, value);
  h.max = std::max(h.max, value);
  h.sum += static_cast<double>(value);
  int64_t bin = value >= h.lo ? (value - h.lo) / h.binns : -1;
  if (bin >= 0 && bin < static_cast<int64_t>(h.bins.size())) {
    h.bins[static_cast<size_t>(bin)]++;
  } else if (h.outside.size() < h.outside.capacity()) {
    h.outside.push_back(value);
  } else {
    h.outsidelost++;
  }
}

int64_t histogrampercentile(const histogram &h, int permille) {
  if (h.count == 0) {
    return 0;
  }
  uint64_t rank = (static_cast<uint64_t>(permille) * h.count + 999) / 1000;
  rank = std::max<uint64_t>(rank, 1);
  std::vector<int64_t> low, high;
  for (int64_t v : h.outside) {
    (v < h.lo ? low : high).push_back(v);
  }
  std::sort(low.begin(), low.end());
  std::sort(high.begin(), high.end());
  // The values lost lie outside too; where they lie is unknown, so a rank
  // among them has no value.
  uint64_t seen = 0;
  for (int64_t v : low) {
    if (++seen == rank) {
      return v;
    }
  }
  for (size_t b = 0; b < h.bins.size(); b++) {
    seen += h.bins[b];
    if (seen >= rank) {
      return h.lo + static_cast<int64_t>(b) * h.binns;
    }
  }
  for (int64_t v : high) {
    if (++seen == rank) {
      return v;
    }
  }
  return h.outsidelost > 0 ? INT64_MAX : h.max;
}

uint64_t histogramcount(const histogram &h, int64_t from, int64_t to) {
  uint64_t n = 0;
  int64_t first = std::max<int64_t>((from - h.lo) / h.binns, 0);
  int64_t last =
      std::min<int64_t>((to - h.lo) / h.binns, static_cast<int64_t>(h.bins.size()));
  for (int64_t b = first; b < last; b++) {
    n += h.bins[static_cast<size_t>(b)];
  }
  return n;
}
