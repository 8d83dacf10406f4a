// Stepper phase drive: one step of one motor into the byte on the data port.
// The carriage motor's coils are on bits 0-3, the roll motor's on bits 4-7
// (hardware.h names each with its connector pin).
#ifndef MACHINE_PHASE_H_
#define MACHINE_PHASE_H_

#include <cstdint>

// Half-step coil patterns in the carriage's bits (12, 4, 6, 2, 3, 1, 9, 8);
// even indexes energise two coils.
extern const unsigned char phasetable[8];

// Phase indexes, 0 at start, always in 0..7.
extern int16_t carriagephase;
extern int16_t rollphase;

// d is +2 or -2 (full step), +1 or -1 (half step); positive is "out".
void stepcarriage(int d);

// d is +2 or +1.
void steproll(int d);

// Writes the carriage pattern of the current phase without stepping.
void holdcarriage();

// Writes the pattern of the motor stepped or held last, at its phase.
void holdlast();

// Writes 0: all coils of both motors off.
void coilsoff();

#endif  // MACHINE_PHASE_H_
