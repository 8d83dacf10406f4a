// rollpunch-sim: rollpunch on a simulated PC running in real time, or on
// its virtual clock (--virtual-time). At exit the simulated ports' final
// state is printed on stderr. With --vcd FILE the coil lines, the timer 2
// gate, the speaker bit, the control register's outputs and the punch are
// written to FILE as a Value Change Dump as the run goes.
#include <cstdio>
#include <memory>
#include <string>

#include "console.h"
#include "errormsg.h"
#include "guard.h"
#include "punchoptions.h"
#include "signals.h"
#include "simdump.h"
#include "simpc.h"
#include "songrun.h"
#include "timer.h"

const char programname[] = "rollpunch-sim";

int main(int argc, char **argv) {
  if (!consoleopen()) {
    return 1;
  }
  punchoptions opts;
  int status;
  if (!punchoptionstake(argc, argv, punchsim, &opts, &status)) {
    return status;
  }
  std::unique_ptr<songsetup> song(new songsetup);
  if ((status = songprepare(punchoptionssong(opts), song.get())) != 0) {
    return status;
  }
  // Opened with the stop signals still let in; nothing is written to it
  // before the guard is forked.
  std::string why;
  if (!opts.vcd.empty() && !simdumpopen(opts.vcd.c_str(), &why)) {
    errormsg("cannot write %s: %s", opts.vcd.c_str(), why.c_str());
    return 2;
  }
  simreset(!opts.virtualtime);
  sim.timerstopped = opts.deadtimer;
  timeruse(opts.timer);
  signalsinstall();
  const char *ended = song->opt.punch
                          ? "the run ended abnormally; the punch and the coils are off; "
                            "rollpunch-sim --resume goes on"
                          : "the run ended abnormally; the coils are off";
  if (!guardstart(timer2inuse(), ended, simdumpguard)) {
    simdumpdrop();
    return 1;
  }
  simdumpbegin("rollpunch-sim: simulated PC, time from its reset", song->punchpin,
               song->punchhigh);
  status = songrun(*song);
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
