// A simulated PC: timer channel 2 of an 8254, system control port B and the
// parallel port's data and control latches, driven by a clock that is either real time at
// the timer's 1.193182 MHz or a virtual clock that advances by a fixed number
// of ticks on every port access.
//
// Timer model: the command byte for channel 2 is decoded (mode, low/high
// access); after a mode 0 command the output is low, a count is loaded low
// byte first, a count of 0 counts 65,536, and the output goes high once the
// counter has counted that many ticks with the gate (port B bit 0) set. In
// mode 3 the output simply reads high (the square wave is not modelled).
// Port B reads back bits 0-3 and 6-7 as written, bit 5 is the timer output,
// bit 4 (the refresh toggle, not modelled) reads 0. The control register
// (two above the data register at 0x378) reads back as written; at reset it
// holds 0x0C, as a PC's firmware leaves it. The timer's input clock
// can be stopped (timerstopped), as on chipsets that gate the 8254's clock
// off: the counter then never runs out.
//
// The monotonic clock of the PC (simclockns) is the simulated PC's own
// clock: reading it takes no time on the virtual clock; a sleep moves the
// virtual clock to its end and one turn of a busy-wait (simrelax) takes one
// access.
#ifndef MACHINE_SIM_SIMPC_H_
#define MACHINE_SIM_SIMPC_H_

#include <cstdint>
#include <cstdio>
#include <vector>

// One port access as logged. Consecutive identical reads (a poll loop) are
// folded into one entry with repeat > 1; tick and ns are those of the first.
struct simaccess {
  bool read;
  uint16_t port;
  unsigned char value;
  bool irqoff;  // interrupts were disabled at the access
  int64_t tick;
  int64_t ns;
  int64_t repeat;
};

typedef void (*simhook)(const simaccess &write);
typedef void (*simevent)();

struct simpcstate {
  // Clock.
  bool realtime;
  int64_t accessticks;  // virtual clock: ticks each port access takes
  int64_t now;          // virtual clock: current tick
  int64_t startns;      // real-time clock: CLOCK_MONOTONIC at reset

  // Devices.
  unsigned char data;     // parallel port data latch
  unsigned char control;  // its control latch
  unsigned char portb;    // port B as last written
  bool controlwritten;    // the control register was written since the reset
  int mode;               // channel 2 mode, 0-5
  bool lowhigh;           // low/high byte access selected
  bool wanthigh;          // low byte written, high byte expected
  unsigned char lowbyte;
  bool loaded;         // a count is loaded and counting
  int64_t count;       // 1..65,536
  int64_t counted;     // ticks counted with the gate set since the load
  int64_t lastupdate;  // tick of the last counter update
  bool out;            // channel 2 output
  int badcommands;     // command bytes not for channel 2 low/high
  bool timerstopped;   // the timer's input clock does not run

  bool irqoff;

  // Log and hook.
  bool logging;  // keep every access in log (off for interactive runs)
  std::vector<simaccess> log;
  simhook hook;  // called on every port write, logged or not

  // Virtual clock: called once, at the first access, clock read, sleep or
  // busy-wait turn at or after eventtick (a sleep ends there).
  simevent event;
  int64_t eventtick;
};

extern simpcstate sim;

// Resets the whole PC: data 0, control 0x0C, port B 0, channel 2 in mode 3, empty log,
// no hook, virtual clock at 0 with 1 tick per access unless realtime.
void simreset(bool realtime);

// Current time in ticks and in nanoseconds since the reset.
int64_t simticks();
int64_t simns();

unsigned char siminb(uint16_t port);
void simoutb(uint16_t port, unsigned char value);

// The PC's monotonic clock in nanoseconds since the reset; a sleep until
// then (none when a stop or pause signal came, and cut short by a due event
// as a signal would cut it; in real time as on the real PC, signalssleep);
// one busy-wait turn.
int64_t simclockns();
void simsleepuntil(int64_t ns);
void simrelax();

// One line: "simpc: data=0x00 portb=0x00 timer2 mode=3"; when the control
// register was written, its value too: "simpc: data=0x00 control=0x0b
// portb=0x00 timer2 mode=3".
void simprintstate(FILE *f);

#endif  // MACHINE_SIM_SIMPC_H_
