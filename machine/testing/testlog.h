// Test helpers: the port writes and timer waits in the simulated PC's log.
#ifndef MACHINE_TESTING_TESTLOG_H_
#define MACHINE_TESTING_TESTLOG_H_

#include <cstdint>
#include <ostream>
#include <vector>

#include "hardware.h"
#include "simpc.h"

struct portwrite {
  uint16_t port;
  int value;
  bool operator==(const portwrite &o) const { return port == o.port && value == o.value; }
};

inline std::ostream &operator<<(std::ostream &os, const portwrite &w) {
  return os << std::hex << "0x" << w.port << "<-0x" << w.value << std::dec;
}

inline std::vector<portwrite> writesof(const std::vector<simaccess> &log) {
  std::vector<portwrite> w;
  for (const simaccess &a : log) {
    if (!a.read) {
      w.push_back({a.port, a.value});
    }
  }
  return w;
}

// One timer wait: from the loading of the count (its high byte) to the first
// read of port B that saw the timer output high.
struct timerwait {
  int64_t loadtick;
  int64_t donetick;
  int64_t ticks() const { return donetick - loadtick; }
};

inline std::vector<timerwait> waitsof(const std::vector<simaccess> &log) {
  std::vector<timerwait> waits;
  int countbytes = -1;  // count bytes since a 0xB0 command, -1 outside
  bool waiting = false;
  for (const simaccess &a : log) {
    if (!a.read && a.port == timercmdport) {
      countbytes = a.value == timer2oneshot ? 0 : -1;
      waiting = false;
    } else if (!a.read && a.port == timer2port && countbytes >= 0) {
      if (++countbytes == 2) {
        waits.push_back({a.tick, -1});
        waiting = true;
        countbytes = -1;
      }
    } else if (a.read && a.port == portb && waiting && (a.value & portbtimer2out)) {
      waits.back().donetick = a.tick;
      waiting = false;
    }
  }
  return waits;
}

// One step: a data port write and the waits that follow it.
struct stepwait {
  int64_t tick;  // of the data write
  int value;
  int64_t waitticks;  // all waits until the next data write
  int64_t firstload;  // first count loaded, -1 if none
  int64_t lastdone;   // last wait ended
};

inline std::vector<stepwait> stepsof(const std::vector<simaccess> &log) {
  std::vector<stepwait> steps;
  std::vector<timerwait> waits = waitsof(log);
  size_t w = 0;
  auto addwaits = [&](int64_t until) {
    for (; w < waits.size() && waits[w].loadtick < until; w++) {
      if (steps.empty()) {
        continue;
      }
      stepwait &s = steps.back();
      s.waitticks += waits[w].ticks();
      if (s.firstload < 0) {
        s.firstload = waits[w].loadtick;
      }
      s.lastdone = waits[w].donetick;
    }
  };
  for (const simaccess &a : log) {
    if (!a.read && a.port == dataport) {
      addwaits(a.tick);
      steps.push_back({a.tick, a.value, 0, -1, -1});
    }
  }
  addwaits(INT64_MAX);
  return steps;
}

#endif  // MACHINE_TESTING_TESTLOG_H_
