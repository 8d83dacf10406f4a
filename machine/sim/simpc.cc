/*
 * Simulates the PC ports that the machine uses: the data and control registers, port B and timer
 * channel 2. Each port access takes its time from simadvance, brings the channel up to that time
 * with simcount, and then reads or changes a register and logs the access. Time is either the
 * host's clock or a virtual tick count that accesses, sleeps and simrelax move on; a single
 * pending event can fire on the virtual one. simreset comes before a run.
 */
#include "simpc.h"

#include "hardware.h"
#include "hostclock.h"
#include "signals.h"

simpcstate sim;

void simreset(bool realtime) {
  // Replaces the whole state, so a hook, log or event set before this call is lost.
  sim = simpcstate();
  sim.realtime = realtime;
  sim.accessticks = 1;
  sim.startns = hostclockns();
  sim.control = 0x0C;
  sim.mode = 3;
  sim.lowhigh = true;
  sim.out = true;
}

int64_t simns() {
  if (sim.realtime) {
    return hostclockns() - sim.startns;
  }
  return tickstons(sim.now);
}

int64_t simticks() {
  return sim.realtime ? nstoticks(simns()) : sim.now;
}

// Brings channel 2 up to time t.
static void simcount(int64_t t) {
  if (sim.loaded && (sim.portb & portbgate) && !sim.timerstopped) {
    sim.counted += t - sim.lastupdate;
  }
  // Moved on even while the channel stands still, so time spent with the gate low is not counted
  // later.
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
    // Cleared before the call, so the event's own port accesses cannot fire it again and it can
    // set a next one.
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
    t.ns = tickstons(t.tick);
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
    signalssleep(ns - simns());  // as on the real PC
    return;
  }
  if (waitcut()) {
    return;  // as signalssleep: a stop or pause that came ends the sleep
  }
  int64_t tick = nstoticks(ns);
  if (tickstons(tick) < ns) {
    tick++;  // the first tick at or after ns
  }
  if (sim.event != nullptr && sim.eventtick < tick) {
    // A pending event cuts the sleep short: going from tick 100 to 500 with an event at 300, the
    // clock stops at 300 and the event runs.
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
    // Equal reads in a row, as from a polling loop, become one entry with the first one's time and
    // a repeat count.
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
  } else if (port == dataport + controloffset) {
    v = sim.control;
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
  // The channel stands still until both count bytes have come; in mode 0 its output stays low
  // meanwhile.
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
  // The low byte comes first: 0x34 then 0x12 is 4660, and a count of 0 stands for 65536.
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
  } else if (port == dataport + controloffset) {
    sim.control = value;
    sim.controlwritten = true;
  } else if (port == timercmdport) {
    simcommand(value);
  } else if (port == timer2port) {
    simcountbyte(value, t.tick);
  } else if (port == portb) {
    sim.portb = value;
  }
  simlogaccess(false, port, value, t);
  // Called after the register has changed, and for writes only.
  if (sim.hook) {
    sim.hook({false, port, value, sim.irqoff, t.tick, t.ns, 1});
  }
}

void simprintstate(FILE *f) {
  char control[32] = "";
  if (sim.controlwritten) {
    std::snprintf(control, sizeof control, " control=0x%02x", sim.control);
  }
  std::fprintf(f, "simpc: data=0x%02x%s portb=0x%02x timer2 mode=%d\n", sim.data, control,
               sim.portb, sim.mode);
}
