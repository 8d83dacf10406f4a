// steptest: the motor test on the PC's own ports.
#include <cstdio>
#include <string>

#include "console.h"
#include "errormsg.h"
#include "guard.h"
#include "options.h"
#include "parports.h"
#include "ports.h"
#include "ppdev.h"
#include "sequence.h"
#include "signals.h"
#include "speaker.h"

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
  // Declared outside the if because ports.ppdevnode keeps only a pointer into its text, read when
  // the ports open.
  std::string node;
  ports.dataaddr = opts.port;
  ports.timer = opts.timer;
  if (!opts.parport.empty()) {
    node = ppdevpath(opts.parport.c_str());
    ports.ppdevnode = node.c_str();
  }
  if (!portsopen()) {
    return 1;
  }
  if (timer2inuse()) {
    pcspkrwarn("");
  }
  signalsinstall();
  if (!guardstart(timer2inuse())) {
    portsclose();
    return 1;
  }
  status = steptestrun();
  portsclose();
  guardend();
  return status;
}
