// The PC hardware the machine's programs drive: every I/O address, register bit and
// command byte, named here once, and the timer's input clock. Nothing else.
//
// Only the port layer uses them to touch ports (dataout.cc, timer.cc, over
// the raw primitives of ports.h); the simulated PC decodes them, and the
// VCD writer names the lines after them.
#ifndef MACHINE_HARDWARE_H_
#define MACHINE_HARDWARE_H_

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

// The parallel port's control register, two addresses above the data
// register: four outputs, free for the punch since the data register carries
// both motors. Bits 0, 1 and 3 are inverted by the port (a 1 puts the pin
// low), bit 2 is not. Bit 4 enables the port's interrupt and bit 5 turns the
// data lines to input on a bidirectional port: both stay 0.
constexpr uint16_t controloffset = 2;
constexpr unsigned char controlstrobe = 1 << 0;    // pin 1, inverted
constexpr unsigned char controlautofd = 1 << 1;    // pin 14, inverted
constexpr unsigned char controlinit = 1 << 2;      // pin 16
constexpr unsigned char controlselectin = 1 << 3;  // pin 17, inverted
constexpr unsigned char controloutputs =
    controlstrobe | controlautofd | controlinit | controlselectin;
constexpr unsigned char controlinverted = controlstrobe | controlautofd | controlselectin;

// The control register's outputs by connector pin, in bit order.
struct controlpin {
  int pin;
  unsigned char bit;
  bool inverted;
};
constexpr controlpin controlpins[] = {{1, controlstrobe, true},
                                      {14, controlautofd, true},
                                      {16, controlinit, false},
                                      {17, controlselectin, true}};
constexpr int controlpincount = sizeof controlpins / sizeof controlpins[0];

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

// Timer input clock: ticks per second (one tick is about 0.838 us).
constexpr int64_t timerhz = 1193182;

// Ticks to nanoseconds and back, rounded down, without overflow for any
// count a run can reach.
constexpr int64_t tickstons(int64_t ticks) {
  return ticks / timerhz * 1000000000 + ticks % timerhz * 1000000000 / timerhz;
}
constexpr int64_t nstoticks(int64_t ns) {
  return ns / 1000000000 * timerhz + ns % 1000000000 * timerhz / 1000000000;
}

#endif  // MACHINE_HARDWARE_H_
