// steptest: the motor test on the PC's own ports.
#include "console.h"
#include "guard.h"
#include "ports.h"
#include "sequence.h"
#include "signals.h"

int main() {
  if (!consoleopen() || !portsopen()) {
    return 1;
  }
  signalsinstall();
  if (!guardstart(true)) {
    return 1;
  }
  int status = steptestrun();
  guardend();
  return status;
}
