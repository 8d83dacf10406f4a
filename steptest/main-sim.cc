// steptest-sim: the motor test on a simulated PC running in real time. At
// exit the simulated ports' final state is printed on stderr.
#include <cstdio>

#include "ports.h"
#include "sequence.h"
#include "signals.h"
#include "simpc.h"

int main() {
  simreset(true);
  if (!portsopen()) {
    return 1;
  }
  signalsinstall();
  int status = steptestrun();
  simprintstate(stderr);
  return status;
}
