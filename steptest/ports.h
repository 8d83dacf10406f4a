// The hardware boundary of the motor test: the only code that touches I/O
// ports. Every port address, bit and command byte is named here and nowhere
// else.
//
// The timer routines (ports.cc) are written once over the raw primitives at
// the end of this header; the primitives come in two variants chosen at link
// time: ports-x86.cc (real ports on Linux x86) and ports-sim.cc (a simulated
// PC, simpc.h).
#ifndef STEPTEST_PORTS_H_
#define STEPTEST_PORTS_H_

#include <cstdint>

// I/O addresses.
constexpr uint16_t dataport = 0x378;     // parallel port data register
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

// Takes permission to use the ports. On refusal prints one line on stderr,
// touches no port and returns false.
bool portsopen();

// Writes one byte to the parallel port's data register.
void dataout(unsigned char value);

// Opens the timer 2 gate and silences the speaker.
void timer2on();

// Busy-waits on timer channel 2: hi x 65,535 + r ticks, where hi is the upper
// 16 bits of n as a signed number (chunks only when hi > 0) and r its lower 16
// bits (an r of 0 counts as 65,536).
void timerdelay(int32_t n);

// Returns channel 2 to square-wave mode and closes its gate and the speaker.
void timer2off();

// Raw primitives, one variant linked.
unsigned char portin(uint16_t port);
void portout(uint16_t port, unsigned char value);
int irqsave();  // saves the interrupt state and disables interrupts
void irqrestore(int state);

#endif  // STEPTEST_PORTS_H_
