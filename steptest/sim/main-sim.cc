// steptest-sim: the motor test on a simulated PC running in real time. At
// exit the simulated ports' final state is printed on stderr. With
// --vcd FILE the coil lines, the timer 2 gate and the speaker bit are also
// written to FILE as a Value Change Dump.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "errormsg.h"
#include "ports.h"
#include "sequence.h"
#include "signals.h"
#include "simpc.h"
#include "vcd.h"

const char programname[] = "steptest-sim";

static vcdwriter vcd;

static void vcdhook(const simaccess &a) {
  if (a.port == dataport) {
    vcddata(vcd, a.ns, a.value);
  } else if (a.port == portb) {
    vcdportb(vcd, a.ns, a.value);
  }
}

int main(int argc, char **argv) {
  const char *vcdpath = nullptr;
  if (argc == 3 && std::strcmp(argv[1], "--vcd") == 0) {
    vcdpath = argv[2];
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: steptest-sim [--vcd FILE]\n");
    return 2;
  }
  FILE *vcdfile = nullptr;
  if (vcdpath != nullptr) {
    vcdfile = std::fopen(vcdpath, "w");
    if (vcdfile == nullptr) {
      errormsg("cannot write %s: %s", vcdpath, std::strerror(errno));
      return 1;
    }
    std::setvbuf(vcdfile, nullptr, _IOFBF, 1 << 20);
  }
  simreset(true);
  if (vcdfile != nullptr) {
    vcdbegin(vcd, vcdfile, true, "steptest-sim: simulated PC, time from its reset");
    sim.hook = vcdhook;
  }
  if (!portsopen()) {
    return 1;
  }
  signalsinstall();
  int status = steptestrun();
  simprintstate(stderr);
  if (vcdfile != nullptr) {
    sim.hook = nullptr;
    bool ok = vcdend(vcd, simns());
    if (std::fclose(vcdfile) != 0) {
      ok = false;
    }
    if (!ok) {
      errormsg("error writing %s", vcdpath);
      if (status == 0) {
        status = 1;
      }
    }
  }
  return status;
}
