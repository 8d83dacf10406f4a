#include "run.h"

#include <string>

#include "errormsg.h"
#include "guard.h"
#include "latency.h"
#include "signals.h"
#include "sixtests.h"
#include "timer.h"

bool runprepare(const steptestoptions &opts, runsetup *r, int &status) {
  r->moving = motionasked(opts) || !opts.song.empty();
  r->timesgiven = !r->moving && !opts.record.empty();
  r->times = {};
  if (!takefiles(opts, status)) {
    return false;
  }
  std::string why;
  status = 1;
  if (r->timesgiven && !readrecordtimes(opts.record.c_str(), &r->times, &why)) {
    errormsg("%s", why.c_str());
    return false;
  }
  status = 2;
  if (motionasked(opts) && !travelprepare(opts, &r->travel)) {
    return false;
  }
  if (!opts.song.empty()) {
    r->song.reset(new songsetup);
    if ((status = songprepare(songoptionsof(opts), r->song.get())) != 0) {
      return false;
    }
    status = 2;
  }
  if (!opts.histogram.empty() &&
      !outputopen(&r->histogram, opts.histogram.c_str(), 0, &why)) {
    errormsg("cannot write %s: %s", opts.histogram.c_str(), why.c_str());
    return false;
  }
  status = 0;
  return true;
}

bool runstart(const steptestoptions &opts, runsetup *r, void (*dump)()) {
  signalsinstall();
  latencyrecordname(opts.record);
  if (!guardstart(timer2inuse(), "the motor test ended abnormally; the coils are off",
                  dump)) {
    outputdrop(&r->histogram);
    return false;
  }
  return true;
}

int runchosen(const steptestoptions &opts, runsetup *r) {
  const recordtimes *given = r->timesgiven ? &r->times : nullptr;
  outputfile *csv = opts.histogram.empty() ? nullptr : &r->histogram;
  int status = opts.latency ? latencyrun(opts.period, opts.seconds, csv, given)
               : r->song    ? songrun(*r->song)
               : r->moving  ? travelrun(r->travel)
                            : steptestrun(given);
  outputdrop(&r->histogram);  // committed by the latency test, or not written
  return status;
}
