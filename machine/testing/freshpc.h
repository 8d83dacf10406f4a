// A fresh simulated PC for a unit test on the virtual clock: reset with every
// access logged, the scripted console emptied, no signal recorded, timer 2
// chosen and started afresh, the data register at 0x378, both motors at
// phase 0.
#ifndef MACHINE_TESTING_FRESHPC_H_
#define MACHINE_TESTING_FRESHPC_H_

#include "console-script.h"
#include "dataout.h"
#include "hardware.h"
#include "phase.h"
#include "signals.h"
#include "simpc.h"
#include "timer.h"

inline void freshpc() {
  simreset(false);
  sim.logging = true;
  scriptreset();
  signalsforget();
  timeruse(timerpit);
  timerrestart();
  dataoutraw(dataport);
  carriagephase = 0;
  rollphase = 0;
}

#endif  // MACHINE_TESTING_FRESHPC_H_
