// The hardware boundary of the motor test: the only code that touches I/O
// ports. Every port address, bit and command byte is named here and nowhere
// else.
//
// The timer routines (ports.cc) are written once over the raw primitives at
// the end of this header; the primitives come in two variants chosen at link
// time: ports-x86.cc (real ports on Linux x86) and ports-sim.cc (a simulated
// PC, simpc.h).
//
// The data register is reached either by raw port access at an I/O address
// (0x378 unless told otherwise) or through the kernel's ppdev driver
// (ppdev.h); the waits are timed either by timer channel 2 or by the
// monotonic clock. Both are set in ports before the first access.
#ifndef STEPTEST_PORTS_H_
#define STEPTEST_PORTS_H_

#include <cstdint>

// I/O addresses.
constexpr uint16_t dataport = 0x378;     // parallel port data register (default)
constexpr uint16_t timer2port = 0x42;    // timer channel 2 counter
constexpr uint16_t timercmdport = 0x43;  // timer mode/command register
constexpr uint16_t portb = 0x61;         // system control port B
constexpr int timer2portcount = 2;       // 0x42 and 0x43, taken as one range
static_assert(timercmdport == timer2port + 1, "timer ports form one range");

// Parallel port data register bits: the coils of the two motors. Data bit
// k drives pin k + 2 of the parallel port connector.
constexpr unsigned char carriagecoil0 = 1 << 0;  // pin 2
constexpr unsigned char carriagecoil1 = 1 << 1;  // pin 3
constexpr unsigned char carriagecoil2 = 1 << 2;  // pin 4
constexpr unsigned char carriagecoil3 = 1 << 3;  // pin 5
constexpr unsigned char rollcoil0 = 1 << 4;      // pin 6
constexpr unsigned char rollcoil1 = 1 << 5;      // pin 7
constexpr unsigned char rollcoil2 = 1 << 6;      // pin 8
constexpr unsigned char rollcoil3 = 1 << 7;      // pin 9
// A coil pattern is written in the carriage's bits; shifted up by this it
// drives the same coils of the roll motor.
constexpr int rollcoilshift = 4;
static_assert(rollcoil0 == carriagecoil0 << rollcoilshift &&
                  rollcoil3 == carriagecoil3 << rollcoilshift,
              "the roll coils are the carriage coils' bits shifted up");

// System control port B bits.
constexpr unsigned char portbgate = 1 << 0;       // timer 2 gate
constexpr unsigned char portbspeaker = 1 << 1;    // speaker data
constexpr unsigned char portbrefresh = 1 << 4;    // refresh toggle (read)
constexpr unsigned char portbtimer2out = 1 << 5;  // timer 2 output (read)

// Fields of a timer command byte.
constexpr unsigned char timerchannelmask = 0xC0;  // bits 7-6: channel
constexpr unsigned char timerchannel2 = 0x80;
constexpr unsigned char timeraccessmask = 0x30;  // bits 5-4: access
constexpr unsigned char timerlowhigh = 0x30;     // low byte, then high byte
constexpr unsigned char timermodemask = 0x0E;    // bits 3-1: mode
constexpr int timermodeshift = 1;
constexpr unsigned char timerbcd = 0x01;  // bit 0: BCD counting

// The two command bytes used.
constexpr unsigned char timer2oneshot = 0xB0;  // channel 2, low/high, mode 0, binary
constexpr unsigned char timer2square = 0xB6;   // channel 2, low/high, mode 3, binary
static_assert(timer2oneshot == (timerchannel2 | timerlowhigh | (0 << timermodeshift)),
              "0xB0 is channel 2, low/high, mode 0");
static_assert(timer2square == (timerchannel2 | timerlowhigh | (3 << timermodeshift)),
              "0xB6 is channel 2, low/high, mode 3");

// The count of each full chunk of a long wait.
constexpr uint16_t timerchunk = 0xFFFF;

// Timer input clock: ticks per second.
constexpr int64_t timerhz = 1193182;

// A single wait on timer 2 (at most 65,536 ticks, 55 ms) that has not ended
// after this long never will: the timer's clock does not run.
constexpr int64_t timer2deadns = 1000000000;
// Polls of the timer output between two looks at the clock for that bound.
constexpr int timer2pollsperclock = 256;

// The clock timer sleeps through a long wait up to this long before its
// end and busy-waits the rest.
constexpr int64_t clockspinns = 2000000;

// How the waits are timed.
enum timerkind {
  timerpit,    // timer channel 2, polled through port B
  timerclock,  // CLOCK_MONOTONIC; no timer 2 or port B access
};

// Where the data register is and how the waits are timed.
struct portsetup {
  uint16_t dataaddr;      // raw access: the data register's I/O address
  const char *ppdevnode;  // or, when set, a ppdev node that portsopen opens
  int ppdevfd;            // >= 0: the data register through this ppdev file
  timerkind timer;
};

// dataport, no ppdev, timer 2.
extern portsetup ports;

// True when the waits use timer 2 (and timer2on/timer2off touch it).
bool timer2inuse();

// True once a wait on timer 2 has not ended within timer2deadns.
extern bool timer2dead;

// Ticks to nanoseconds, rounded down.
int64_t tickstons(int64_t ticks);

// Takes permission to use the ports of the setup in ports: the data
// register by raw access, or through ports.ppdevnode (which sets
// ports.ppdevfd); timer 2 and port B when timer2inuse(). Run with privileges
// its user lacks, the program gives them up right after taking raw access,
// before it opens a device node. On refusal prints the reason on stderr,
// touches no port and returns false.
bool portsopen();

// Releases a ppdev port; nothing for raw access.
void portsclose();

// Writes one byte to the parallel port's data register.
void dataout(unsigned char value);

// Opens the timer 2 gate and silences the speaker (nothing with the clock
// timer).
void timer2on();

// Waits hi x 65,535 + r ticks, where hi is the upper 16 bits of n as a signed
// number (counted only when hi > 0) and r its lower 16 bits (an r of 0
// counts as 65,536).
//
// Timer 2: busy-waits on channel 2, one single wait of 0xFFFF ticks for each
// of the hi chunks and one of r. Each single wait is bounded: one that has
// not ended after timer2deadns sets timer2dead.
//
// Clock: one wait on CLOCK_MONOTONIC that ends the whole number of ticks
// after the end of the previous wait (an absolute deadline, so the time the
// loop spends between waits does not add to the step period); when that
// moment has already passed, the wait counts from now instead.
//
// Returns false when the wait was cut short: a stop or pause signal came
// (stopsignal or pausesignal is set) or the timer is dead.
bool timerdelay(int32_t n);

// Forgets the clock timer's previous deadline: the next wait counts from
// its start. For a new run in the same process (benchmarks, tests).
void clockrestart();

// Returns channel 2 to square-wave mode and closes its gate and the speaker
// (nothing with the clock timer).
void timer2off();

// Raw primitives, one variant linked.
unsigned char portin(uint16_t port);
void portout(uint16_t port, unsigned char value);
int irqsave();  // saves the interrupt state and disables interrupts
void irqrestore(int state);
int64_t clockns();  // CLOCK_MONOTONIC in nanoseconds
// Called with the handled signals blocked: sleeps until then or a signal
// comes, with the signals of signalswaitmask let in during the sleep only.
void clocksleepuntil(int64_t ns);
void clockrelax();  // one turn of a busy-wait on the clock

#endif  // STEPTEST_PORTS_H_
