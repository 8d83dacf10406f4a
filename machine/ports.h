// The raw primitives of the PC under the port layer: port input and output,
// the interrupt state, and the monotonic clock the waits are timed on. Two
// variants, chosen by what a program links: pc/ports-x86.cc (the real ports
// and clock of a Linux x86 PC) and sim/ports-sim.cc (the simulated PC).
//
// Only the port layer calls them: dataout.cc and timer.cc.
#ifndef MACHINE_PORTS_H_
#define MACHINE_PORTS_H_

#include <cstdint>

unsigned char portin(uint16_t port);
void portout(uint16_t port, unsigned char value);

// Saves the interrupt state and disables interrupts; restores a saved state.
int irqsave();
void irqrestore(int state);

// The monotonic clock in nanoseconds.
int64_t clockns();
// Sleeps until the clock reads ns, or less: a stop or pause signal that
// came before or comes during the sleep ends it (signals.h).
void clocksleepuntil(int64_t ns);
// One turn of a busy-wait on the clock.
void clockrelax();

#endif  // MACHINE_PORTS_H_
