// The parallel port's data register, the one output of the motors' coils: reached by raw
// port access at an I/O address (0x378 unless told otherwise), or through a ppdev file
// (/dev/parportN) that the program has opened and claimed, or none at all. Set once
// before the first write; the setting stays with a forked process (the guard).
#ifndef MACHINE_DATAOUT_H_
#define MACHINE_DATAOUT_H_

#include <cstdint>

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

#endif  // MACHINE_DATAOUT_H_
