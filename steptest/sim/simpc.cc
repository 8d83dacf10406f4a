#include "simpc.h"

#include <poll.h>
#include <time.h>

#include "ports.h"
#include "signals.h"

simpcstate sim;

static int64_t monotonicns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void simreset(bool realtime) {
  sim = simpcstate();
  sim.realtime = realtime;
  sim.accessticks = 1;
  sim.startns = monotonicns();
  sim.mode = 3;
  sim.lowhigh = true;
  sim.out = true;
}

int64_t simtickstons(int64_t ticks) {
  return ticks / timerhz * 1000000000 + ticks % timerhz * 1000000000 / timerhz;
}

int64_t simns() {
  if (sim.realtime) {
    return monotonicns() - sim.startns;
  }
  return simtickstons(sim.now);
}

static int64_t nstoticks(int64_t ns) {
  return ns / 1000000000 * timerhz + ns % 1000000000 * timerhz / 1000000000;
}

int64_t simticks() {
  return sim.realtime ? nstoticks(simns()) : sim.now;
}

// Brings channel 2 up to time t.
static void simcount(int64_t t) {
  if (sim.loaded && (sim.portb & portbgate) && !sim.timerstopped) {
    sim.counted += t - sim.lastupdate;
  }
  sim.lastupdate = t;
  if (sim.mode == 0 && sim.loaded && sim.counted >= sim.count) {
    sim.out = true;
  }
}

struct simtime {
  int64_t tick;
  int64_t ns;
};

// Runs the event when it is due on the virtual clock.
static void simeventdue() {
  if (sim.event != nullptr && !sim.realtime && sim.now >= sim.eventtick) {
    simevent e = sim.event;
    sim.event = nullptr;
    e();
  }
}

// Returns the time of one port access and, on the virtual clock, moves the
// clock on past it (simticks only reads the clock).
static simtime simadvance() {
  simeventdue();
  simtime t;
  if (sim.realtime) {
    t.ns = simns();
    t.tick = nstoticks(t.ns);
  } else {
    t.tick = sim.now;
    t.ns = simtickstons(t.tick);
    sim.now += sim.accessticks;
  }
  return t;
}

int64_t simclockns() {
  simeventdue();
  return simns();
}

void simsleepuntil(int64_t ns) {
  if (sim.realtime) {
    // As on the real PC: the signals let in as the sleep begins.
    int64_t left = ns - simns();
    if (left > 0) {
      timespec ts = {static_cast<time_t>(left / 1000000000),
                     static_cast<long>(left % 1000000000)};
      ppoll(nullptr, 0, &ts, &signalswaitmask);
    }
    return;
  }
  int64_t tick = nstoticks(ns);
  if (simtickstons(tick) < ns) {
    tick++;  // the first tick at or after ns
  }
  if (sim.event != nullptr && sim.eventtick < tick) {
    tick = sim.eventtick > sim.now ? sim.eventtick : sim.now;
  }
  if (tick > sim.now) {
    sim.now = tick;
  }
  simeventdue();
}

void simrelax() {
  if (!sim.realtime) {
    sim.now += sim.accessticks;
    simeventdue();
  }
}

static void simlogaccess(bool read, uint16_t port, unsigned char value, simtime t) {
  if (!sim.logging) {
    return;
  }
  if (read && !sim.log.empty()) {
    simaccess &last = sim.log.back();
    if (last.read && last.port == port && last.value == value &&
        last.irqoff == sim.irqoff) {
      last.repeat++;
      return;
    }
  }
  sim.log.push_back({read, port, value, sim.irqoff, t.tick, t.ns, 1});
}

unsigned char siminb(uint16_t port) {
  simtime t = simadvance();
  simcount(t.tick);
  unsigned char v = 0xFF;  // nothing decodes other addresses
  if (port == dataport) {
    v = sim.data;
  } else if (port == portb) {
    v = static_cast<unsigned char>((sim.portb & ~(portbrefresh | portbtimer2out)) |
                                   (sim.out ? portbtimer2out : 0));
  }
  simlogaccess(true, port, v, t);
  return v;
}

static void simcommand(unsigned char v) {
  if ((v & timerchannelmask) != timerchannel2 || (v & timeraccessmask) != timerlowhigh ||
      (v & timerbcd)) {
    sim.badcommands++;
    return;
  }
  int mode = (v & timermodemask) >> timermodeshift;
  sim.mode = mode > 5 ? mode - 4 : mode;  // 6 and 7 are 2 and 3
  sim.lowhigh = true;
  sim.wanthigh = false;
  sim.loaded = false;
  sim.out = sim.mode != 0;
}

static void simcountbyte(unsigned char v, int64_t t) {
  if (!sim.wanthigh) {
    sim.lowbyte = v;
    sim.wanthigh = true;
    return;
  }
  sim.wanthigh = false;
  int64_t count = sim.lowbyte | (v << 8);
  sim.count = count == 0 ? 65536 : count;
  sim.loaded = true;
  sim.counted = 0;
  sim.lastupdate = t;
  if (sim.mode == 0) {
    sim.out = false;
  }
}

void simoutb(uint16_t port, unsigned char value) {
  simtime t = simadvance();
  simcount(t.tick);
  if (port == dataport) {
    sim.data = value;
  } else if (port == timercmdport) {
    simcommand(value);
  } else if (port == timer2port) {
    simcountbyte(value, t.tick);
  } else if (port == portb) {
    sim.portb = value;
  }
  simlogaccess(false, port, value, t);
  if (sim.hook) {
    sim.hook({false, port, value, sim.irqoff, t.tick, t.ns, 1});
  }
}

void simprintstate(FILE *f) {
  std::fprintf(f, "simpc: data=0x%02x portb=0x%02x timer2 mode=%d\n", sim.data, sim.portb,
               sim.mode);
}
