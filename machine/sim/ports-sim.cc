// The raw primitives of the simulated PC (simpc.h).
#include "ports.h"
#include "simpc.h"

unsigned char portin(uint16_t port) {
  return siminb(port);
}

void portout(uint16_t port, unsigned char value) {
  simoutb(port, value);
}

int irqsave() {
  // The flag's earlier state is what goes back to the caller, so pairs can nest: an inner
  // irqrestore gets 1 and leaves interrupts off.
  int state = sim.irqoff ? 1 : 0;
  sim.irqoff = true;
  return state;
}

void irqrestore(int state) {
  sim.irqoff = state != 0;
}

int64_t clockns() {
  return simclockns();
}

void clocksleepuntil(int64_t ns) {
  simsleepuntil(ns);
}

void clockrelax() {
  simrelax();
}
