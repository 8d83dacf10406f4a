// The parallel port's data register, the one output of the motors' coils, and its
// control register, the punch's: reached by raw port access at the data register's I/O
// address (0x378 unless told otherwise; the control register two above it), or through
// a ppdev file (/dev/parportN) that the program has opened and claimed, or none at all.
// Set once before the first write; the setting stays with a forked process (the guard).
#ifndef MACHINE_DATAOUT_H_
#define MACHINE_DATAOUT_H_

#include <cstdint>

// Reads an I/O address as a command line gives it: 0x followed by hex
// digits, or decimal digits; 1 to 0xffff. False for anything else.
bool dataaddrread(const char *s, uint16_t *addr);

// Raw port access at addr (the program has taken it).
void dataoutraw(uint16_t addr);

// Through the claimed ppdev file fd; the program still owns fd and closes it
// after the last write.
void dataoutppdev(int fd);

// No data register at all (a PC where no parallel port can be reached):
// every write goes nowhere, and no port is touched.
void dataoutnone();

// Writes one byte to the data register.
void dataout(unsigned char value);

// Writes one byte to the control register (ppdev: PPWCONTROL).
void controlout(unsigned char value);

#endif  // MACHINE_DATAOUT_H_
