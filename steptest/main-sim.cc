// steptest-sim: the motor test on a simulated PC running in real time. At
// exit the simulated ports' final state is printed on stderr. With
// --vcd FILE the coil lines, the timer 2 gate, the speaker bit, the
// control register's outputs and the punch are also written to FILE as a
// Value Change Dump; --timer as for steptest;
// --dead-timer stops the simulated timer's clock; --virtual-time runs it on
// the virtual clock (a tick a port access, the sleeps skipped).
#include <cstdio>
#include <string>

#include "console.h"
#include "errormsg.h"
#include "guard.h"
#include "options.h"
#include "outputfile.h"
#include "run.h"
#include "simdump.h"
#include "simpc.h"
#include "timer.h"

const char programname[] = "steptest-sim";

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
  // in; nothing is written to it before the guard is forked. It is live: it
  // can be read while the program runs and after it was killed.
  std::string why;
  if (!opts.vcd.empty() && !simdumpopen(opts.vcd.c_str(), &why)) {
    errormsg("cannot write %s: %s", opts.vcd.c_str(), why.c_str());
    outputdrop(&run.histogram);
    return 2;
  }
  simreset(!opts.virtualtime);
  sim.timerstopped = opts.deadtimer;
  timeruse(opts.timer);
  if (!runstart(opts, &run, simdumpguard)) {
    simdumpdrop();
    return 1;
  }
  simdumpbegin("steptest-sim: simulated PC, time from its reset",
               run.song ? run.song->punchpin : 0, run.song ? run.song->punchhigh : true);
  status = runchosen(opts, &run);
  simprintstate(stderr);
  if (!simdumpend(&why)) {
    errormsg("cannot write %s: %s", opts.vcd.c_str(), why.c_str());
    if (status == 0) {
      status = 1;
    }
  }
  guardend();
  return status;
}
