// steptest-sim: the motor test on a simulated PC running in real time. At
// exit the simulated ports' final state is printed on stderr. With
// --vcd FILE the coil lines, the timer 2 gate and the speaker bit are also
// written to FILE as a Value Change Dump; --timer as for steptest;
// --dead-timer stops the simulated timer's clock.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "console.h"
#include "errormsg.h"
#include "guard.h"
#include "hardware.h"
#include "latency.h"
#include "options.h"
#include "recordtimes.h"
#include "sequence.h"
#include "signals.h"
#include "simpc.h"
#include "timer.h"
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
  if (!consoleopen()) {
    return 1;
  }
  steptestoptions opts;
  int status;
  if (!takeoptions(argc, argv, optionssim, opts, status)) {
    return status;
  }
  recordtimes times = {};
  std::string why;
  if (!opts.record.empty() && !readrecordtimes(opts.record.c_str(), &times, &why)) {
    errormsg("%s", why.c_str());
    return 1;
  }
  const char *vcdpath = opts.vcd.empty() ? nullptr : opts.vcd.c_str();
  // The guard is forked before the VCD file is opened, so that it holds no
  // copy of the file or of its buffer.
  simreset(true);
  sim.timerstopped = opts.deadtimer;
  timeruse(opts.timer);
  signalsinstall();
  latencyrecordname(opts.record);
  if (!guardstart(timer2inuse())) {
    return 1;
  }
  FILE *vcdfile = nullptr;
  if (vcdpath != nullptr) {
    vcdfile = std::fopen(vcdpath, "w");
    if (vcdfile == nullptr) {
      errormsg("cannot write %s: %s", vcdpath, std::strerror(errno));
      guardend();
      return 1;
    }
    std::setvbuf(vcdfile, nullptr, _IOFBF, 1 << 20);
  }
  if (vcdfile != nullptr) {
    vcdbegin(vcd, vcdfile, true, "steptest-sim: simulated PC, time from its reset");
    sim.hook = vcdhook;
  }
  const recordtimes *given = opts.record.empty() ? nullptr : &times;
  status = opts.latency ? latencyrun(opts.period, opts.seconds, opts.histogram, given)
                        : steptestrun(given);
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
  guardend();
  return status;
}
