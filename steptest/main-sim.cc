// steptest-sim: the motor test on a simulated PC running in real time. At
// exit the simulated ports' final state is printed on stderr. With
// --vcd FILE the coil lines, the timer 2 gate and the speaker bit are also
// written to FILE as a Value Change Dump; --timer as for steptest;
// --dead-timer stops the simulated timer's clock; --virtual-time runs it on
// the virtual clock (a tick a port access, the sleeps skipped).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "console.h"
#include "errormsg.h"
#include "guard.h"
#include "hardware.h"
#include "options.h"
#include "outputfile.h"
#include "run.h"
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
  runsetup run;
  if (!takeoptions(argc, argv, optionssim, opts, status) ||
      !runprepare(opts, &run, status)) {
    return status;
  }
  // The dump is opened before the test, with the stop signals still let
  // in; nothing is written to it before the guard is forked, so that it
  // holds no copy of its buffer. It is live: it can be read while the
  // program runs (it is flushed before a pause) and after it was killed.
  outputfile vcdout;
  std::string why;
  if (!opts.vcd.empty() && !outputopen(&vcdout, opts.vcd.c_str(), outputlive, &why)) {
    errormsg("cannot write %s: %s", opts.vcd.c_str(), why.c_str());
    outputdrop(&run.histogram);
    return 2;
  }
  simreset(!opts.virtualtime);
  sim.timerstopped = opts.deadtimer;
  timeruse(opts.timer);
  if (!runstart(opts, &run)) {
    outputdrop(&vcdout);
    return 1;
  }
  if (vcdout.stream != nullptr) {
    std::setvbuf(vcdout.stream, nullptr, _IOFBF, 1 << 20);
    vcdbegin(vcd, vcdout.stream, true, "steptest-sim: simulated PC, time from its reset");
    sim.hook = vcdhook;
  }
  status = runchosen(opts, &run);
  simprintstate(stderr);
  if (vcdout.stream != nullptr) {
    sim.hook = nullptr;
    // The end of the dump and its commit, with the stop signals let in.
    signalsunblock();
    bool ok = vcdend(vcd, simns());
    if (!ok) {
      why = std::strerror(errno);
      outputdrop(&vcdout);
    } else {
      ok = outputcommit(&vcdout, &why);
    }
    signalsblock();
    if (!ok) {
      errormsg("cannot write %s: %s", opts.vcd.c_str(), why.c_str());
      if (status == 0) {
        status = 1;
      }
    }
  }
  guardend();
  return status;
}
