// The host's own monotonic clock: the real PC's clock primitive, and the
// real-time base of the simulated PC.
#ifndef MACHINE_HOSTCLOCK_H_
#define MACHINE_HOSTCLOCK_H_

#include <time.h>

#include <cstdint>

// CLOCK_MONOTONIC in nanoseconds.
inline int64_t hostclockns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

#endif  // MACHINE_HOSTCLOCK_H_
