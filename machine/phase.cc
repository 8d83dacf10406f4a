/*
 * Turns steps into coil patterns: each motor keeps its own index into the shared phasetable, and
 * rolllast remembers which motor holdlast must energise.
 */
#include "phase.h"

#include "dataout.h"
#include "hardware.h"

const unsigned char phasetable[8] = {
    carriagecoil2 | carriagecoil3, carriagecoil2,
    carriagecoil1 | carriagecoil2, carriagecoil1,
    carriagecoil0 | carriagecoil1, carriagecoil0,
    carriagecoil0 | carriagecoil3, carriagecoil3,
};

int16_t carriagephase = 0;
int16_t rollphase = 0;

static bool rolllast = false;  // the roll motor was stepped last

// Each write carries one motor's pattern; the other motor's bits are 0.
void stepcarriage(int d) {
  // The mask wraps both ways: from 0, d = -2 gives 6, and phasetable[6] is 9.
  carriagephase = static_cast<int16_t>((carriagephase + d) & 7);
  rolllast = false;
  dataout(phasetable[carriagephase]);
}

void steproll(int d) {
  rollphase = static_cast<int16_t>((rollphase + d) & 7);
  rolllast = true;
  dataout(static_cast<unsigned char>(phasetable[rollphase] << rollcoilshift));
}

// Clears rolllast, so a later holdlast repeats the carriage pattern.
void holdcarriage() {
  rolllast = false;
  dataout(phasetable[carriagephase]);
}

void holdlast() {
  dataout(rolllast ? static_cast<unsigned char>(phasetable[rollphase] << rollcoilshift)
                   : phasetable[carriagephase]);
}

// The indexes stay, so a later hold restores the same pattern.
void coilsoff() {
  dataout(0);
}
