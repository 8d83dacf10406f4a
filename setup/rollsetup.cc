// rollsetup: the setup file editor of the punching machine. Loads the
// 670-byte record from "roll.ini" in the current directory, asks for every
// setting in a fixed order and writes the record back.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "inifile.h"
#include "lock.h"
#include "prompt.h"
#include "record.h"
#include "settings.h"

namespace {

const char inifile[] = "roll.ini";

}  // namespace

int main() {
  if (isatty(fileno(stdout))) {
    fputs("\033[2J\033[H", stdout);  // clear the screen, cursor home
  }
  fputs("Vantrel PUNCH VERSION 5.0\n\nSetup File Editor Utility\n\n", stdout);

  // One editor at a time: the lock is taken before the record is loaded and
  // held until the program ends.
  std::string target = recordtarget(inifile);
  std::string lockwhy;
  lockresult lock = lockrecord(target.c_str(), inifile, "rollsetup", &lockwhy);
  if (lock == lockbusy) {
    printf("%s\n", lockwhy.c_str());
    return 1;
  }
  recordstamp loaded;
  loadresult r = loadrecord(target.c_str(), inibyte, &loaded);
  if (r != loadok) {
    fputs(loadmessage(r, inifile).c_str(), stdout);
    return 1;
  }
  // Whatever keeps the save from working is told before the first question.
  std::string why = lock == locked ? whynosave(target.c_str(), inifile, loaded) : lockwhy;
  if (!why.empty()) {
    fputs(cannotupdate(inifile, why).c_str(), stdout);
    return 1;
  }

  fputs("Enter a new value for each parameter or press enter to accept [default]\n\n",
        stdout);
  for (const setting &s : settings) {
    if (s.width == 1) {
      getbyte(s, 0);
    } else {
      getlong(s, 0);
    }
  }
  // The count just entered; a larger one kept from the file stops at hole 128.
  int holes = holesinuse(inibyte);
  for (int k = 1; k <= holes; k++) {
    getbyte(holefields[notefield], k);
    getlong(holefields[distancefield], k);
  }

  int stopsignal;
  saveresult saving = saverecord(target.c_str(), inibyte, &loaded, &stopsignal);
  std::string message;
  int status = saveended(saving, stopsignal, inifile, &message);
  fputs(message.c_str(), stdout);
  return status;
}
