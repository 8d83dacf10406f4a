// steptest: the motor test on the PC's own ports.
#include "ports.h"
#include "sequence.h"
#include "signals.h"

int main() {
  if (!portsopen()) {
    return 1;
  }
  signalsinstall();
  return steptestrun();
}
