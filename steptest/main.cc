// steptest: the motor test on the PC's own ports.
#include "errormsg.h"
#include "ports.h"
#include "sequence.h"
#include "signals.h"

const char programname[] = "steptest";

int main() {
  if (!portsopen()) {
    return 1;
  }
  signalsinstall();
  return steptestrun();
}
