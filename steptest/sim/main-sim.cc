// steptest-sim: the motor test on a simulated PC running in real time. At
// exit the simulated ports' final state is printed on stderr. With
// --vcd FILE the coil lines, the timer 2 gate and the speaker bit are also
// written to FILE as a Value Change Dump; --timer as for steptest;
// --dead-timer stops the simulated timer's clock; --virtual-time runs it on
// the virtual clock (a tick a port access, the sleeps skipped).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "console.h"
#include "errormsg.h"
#include "guard.h"
#include "hardware.h"
#include "latency.h"
#include "options.h"
#include "outputfile.h"
#include "recordtimes.h"
#include "sequence.h"
#include "signals.h"
#include "simpc.h"
#include "songrun.h"
#include "timer.h"
#include "travel.h"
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
  if (!takeoptions(argc, argv, optionssim, opts, status) || !takefiles(opts, status)) {
    return status;
  }
  recordtimes times = {};
  std::string why;
  travelsetup travel;
  bool moving = motionasked(opts);
  if (moving && !travelprepare(opts, &travel)) {
    return 2;
  }
  // A song's run: the song and the record read, checked and planned first.
  std::unique_ptr<songsetup> song;
  if (!opts.song.empty()) {
    song.reset(new songsetup);
    if (!songprepare(opts, song.get())) {
      return 2;
    }
    moving = true;
  }
  if (!moving && !opts.record.empty() &&
      !readrecordtimes(opts.record.c_str(), &times, &why)) {
    errormsg("%s", why.c_str());
    return 1;
  }
  // The outputs are opened before the test, with the stop signals still let
  // in; nothing is written to them before the guard is forked, so that it
  // holds no copy of their buffers.
  outputfile vcdout, histogram;
  // The dump is live: it can be read while the program runs (it is flushed
  // before a pause) and after it was killed.
  const struct {
    const std::string &name;
    outputfile *out;
    int flags;
  } outputs[] = {{opts.vcd, &vcdout, outputlive}, {opts.histogram, &histogram, 0}};
  for (const auto &o : outputs) {
    std::string why;
    if (!o.name.empty() && !outputopen(o.out, o.name.c_str(), o.flags, &why)) {
      errormsg("cannot write %s: %s", o.name.c_str(), why.c_str());
      outputdrop(&vcdout);
      return 2;
    }
  }
  simreset(!opts.virtualtime);
  sim.timerstopped = opts.deadtimer;
  timeruse(opts.timer);
  signalsinstall();
  latencyrecordname(opts.record);
  if (!guardstart(timer2inuse())) {
    outputdrop(&vcdout);
    outputdrop(&histogram);
    return 1;
  }
  if (vcdout.stream != nullptr) {
    std::setvbuf(vcdout.stream, nullptr, _IOFBF, 1 << 20);
    vcdbegin(vcd, vcdout.stream, true, "steptest-sim: simulated PC, time from its reset");
    sim.hook = vcdhook;
  }
  const recordtimes *given = opts.record.empty() ? nullptr : &times;
  status = opts.latency ? latencyrun(opts.period, opts.seconds,
                                     opts.histogram.empty() ? nullptr : &histogram, given)
           : song       ? songrun(*song)
           : moving     ? travelrun(travel)
                        : steptestrun(given);
  outputdrop(&histogram);  // committed by the latency test, or not written
  simprintstate(stderr);
  if (vcdout.stream != nullptr) {
    sim.hook = nullptr;
    // The end of the dump and its commit, with the stop signals let in.
    signalsunblock();
    bool ok = vcdend(vcd, simns());
    std::string why;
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
