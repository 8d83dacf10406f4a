// steptest: the motor test on the PC's own ports.
#include <cstdio>
#include <string>

#include "console.h"
#include "dataout.h"
#include "errormsg.h"
#include "guard.h"
#include "latency.h"
#include "options.h"
#include "outputfile.h"
#include "parports.h"
#include "portaccess.h"
#include "ppdev.h"
#include "run.h"
#include "speaker.h"
#include "timer.h"

// Takes the options, copies them into ports, and runs the test between portsopen, signalsinstall
// and guardstart before it and portsclose and guardend after it; --list prints the ports and
// returns before portsopen.
const char programname[] = "steptest";

int main(int argc, char **argv) {
  if (!consoleopen()) {
    return 1;
  }
  steptestoptions opts;
  int status;
  if (!takeoptions(argc, argv, optionshardware, opts, status)) {
    return status;
  }
  if (opts.list) {
    parportsprint(stdout, "");
    return 0;
  }
  // Raw access first, while the privileges last; the device node is opened
  // only after they are given up.
  timeruse(opts.timer);
  bool raw = opts.parport.empty();
  bool noport = false;
  std::string refusal;
  int err = 0;
  if ((raw || timer2inuse()) &&
      !rawaccess(opts.port, raw, timer2inuse(), &refusal, &err)) {
    // A refusal for want of privilege (not of the address rule) on a PC
    // where no ppdev port is reachable either: no port at all. The latency
    // test asked for no port and no timer 2 in particular then times the
    // clock timer's waits alone, touching no port; the rest is refused
    // with the way to judge the PC meanwhile.
    std::string nowhy;
    bool someport = err == 0 || parportreachable("", &nowhy);
    if (!someport && opts.latency && raw && !opts.portgiven &&
        !(opts.timergiven && opts.timer == timerpit)) {
      noport = true;
      timeruse(timerclock);
      latencynoport("raw access refused (" + rawreason(err, lockdownmode("")) + "); " +
                    nowhy);
    } else {
      errormsg("%s%s", refusal.c_str(), someport ? "" : latencymeanwhile);
      return 1;
    }
  }
  if (!dropprivileges()) {
    return 1;
  }
  // Every file is looked at and read as the user, once the privileges are
  // given up, before any port is touched: the outputs, the record of the
  // motor test and of the latency test, the machine's own motion's record
  // and its song; the histogram's file opened.
  runsetup run;
  if (!runprepare(opts, &run, status)) {
    return status;
  }
  int fd = -1;
  if (noport) {
    dataoutnone();
  } else if (raw) {
    dataoutraw(opts.port);
  } else {
    fd = ppdevopen(ppdevpath(opts.parport.c_str()));
    if (fd < 0) {
      outputdrop(&run.histogram);
      return 1;
    }
    dataoutppdev(fd);
  }
  if (timer2inuse()) {
    pcspkrwarn("");
  }
  status = runstart(opts, &run) ? runchosen(opts, &run) : 1;
  if (fd >= 0) {
    ppdevclose(fd);
  }
  guardend();
  return status;
}
