// The punch's line: one of the four outputs of the parallel port's control
// register (pins 1, 14, 16 and 17), which fires the punch at its active
// level, high or low. The control register is written whole: at rest every
// output is low but the punch's, which is at its inactive level; fired, the
// punch's is at its active level. The port's inverted bits (pins 1, 14 and
// 17) are the register's own (hardware.h). Chosen once before the first
// write; the choice stays with a forked process (the guard). With no punch
// line the control register is never written.
#ifndef MACHINE_PUNCHLINE_H_
#define MACHINE_PUNCHLINE_H_

// Whether pin is one of the control register's outputs.
bool punchlinepin(int pin);

// The control register's byte with the punch on pin (one of the four), its
// active level high or low, fired (on) or at rest.
unsigned char punchlinebyte(int pin, bool activehigh, bool on);

// Chooses the punch's line: pin 0 for none.
void punchlineuse(int pin, bool activehigh);

// The punch's pin, 0 for none; and whether it fires at the high level.
int punchlinepinof();
bool punchlinehigh();

// Puts the control register at rest, the punch off (nothing with no line).
void punchlineoff();

// Fires the punch: the control register with the punch's line active.
void punchlineon();

#endif  // MACHINE_PUNCHLINE_H_
