// rollsetup: the setup file editor of the punching machine. Loads the
// 670-byte record from "roll.ini" in the current directory, asks for every
// setting in a fixed order and writes the record back.
#include <unistd.h>

#include <cstdio>

#include "inifile.h"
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

  switch (loadrecord(inifile, inibyte)) {
    case loadok:
      break;
    case loadunreadable:
      fputs("Cannot read roll.ini\n", stdout);
      return 1;
    case loadshort:
      fputs("Error in roll.ini : not enough data\n", stdout);
      return 1;
    case loadlong:
      fputs("Error in roll.ini : too much data\n", stdout);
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
  for (int16_t i = 0; i < inibyte[notecount] && i < holecount; i++) {
    getbyte(holefields[notefield], i + 1);
    getlong(holefields[distancefield], i + 1);
  }

  if (!saverecord(inifile, inibyte)) {
    fputs("Cannot update roll.ini\n", stdout);
    return 1;
  }
  return 0;
}
