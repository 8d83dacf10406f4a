// The raw primitives of a Linux x86 PC: inb/outb on the ports the program
// was given with ioperm (portaccess.h), and the host's monotonic clock.
#include <sys/io.h>

#include "hostclock.h"
#include "ports.h"
#include "signals.h"

unsigned char portin(uint16_t port) {
  return inb(port);
}

void portout(uint16_t port, unsigned char value) {
  outb(value, port);
}

// Linux user space cannot disable interrupts (cli needs iopl 3, which this
// program never asks for). Nothing stands in for it: each wait is a poll of
// the timer output that tolerates being preempted, because the counter keeps
// running while the program is not; a preempted wait only ends late.
int irqsave() {
  return 0;
}

void irqrestore(int) {}

int64_t clockns() {
  return hostclockns();
}

// The sleep's timeout is relative, and the busy-wait that follows takes up
// a late wake-up.
void clocksleepuntil(int64_t ns) {
  signalssleep(ns - clockns());
}

void clockrelax() {
  __builtin_ia32_pause();
}
