// rollpunch: a song punched on the PC's own parallel port.
#include <cstdio>
#include <memory>
#include <string>

#include "console.h"
#include "dataout.h"
#include "errormsg.h"
#include "guard.h"
#include "portaccess.h"
#include "ppdev.h"
#include "punchline.h"
#include "punchoptions.h"
#include "record.h"
#include "signals.h"
#include "songrun.h"
#include "speaker.h"
#include "timer.h"

const char programname[] = "rollpunch";

int main(int argc, char **argv) {
  if (!consoleopen()) {
    return 1;
  }
  punchoptions opts;
  int status;
  if (!punchoptionstake(argc, argv, punchhardware, &opts, &status)) {
    return status;
  }
  // Raw access first, while the privileges last (the data and control
  // registers with --port, timer 2 and port B for its waits); every file is
  // read and the device node opened only after they are given up.
  timeruse(opts.timer);
  bool raw = opts.portgiven;
  std::string refusal;
  int err = 0;
  if ((raw || timer2inuse()) &&
      !rawaccess(opts.port, raw, timer2inuse(), &refusal, &err, true)) {
    errormsg("%s", refusal.c_str());
    return 2;
  }
  if (!dropprivileges()) {
    return 2;
  }
  std::unique_ptr<songsetup> song(new songsetup);
  if ((status = songprepare(punchoptionssong(opts), song.get())) != 0) {
    return status;
  }
  // The port: --port, --parport, else the record's LPT port through ppdev.
  int fd = -1;
  if (raw) {
    dataoutraw(opts.port);
  } else {
    std::string dev = !opts.parport.empty()
                          ? ppdevpath(opts.parport.c_str())
                          : "/dev/parport" + std::to_string(song->rec[lptindex]);
    fd = ppdevopen(dev);
    if (fd < 0) {
      return 2;
    }
    dataoutppdev(fd);
  }
  // The kernel's driver may have set the control register as it claimed
  // the port: the punch at rest at once.
  punchlineoff();
  if (timer2inuse()) {
    pcspkrwarn("");
  }
  signalsinstall();
  const char *ended = song->opt.punch
                          ? "the run ended abnormally; the punch and the coils are off; "
                            "rollpunch --resume goes on"
                          : "the run ended abnormally; the coils are off";
  status = guardstart(timer2inuse(), ended) ? songrun(*song) : 1;
  if (fd >= 0) {
    ppdevclose(fd);
  }
  guardend();
  return status;
}
