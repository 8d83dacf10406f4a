// rollsetup: the setup file editor of the punching machine. Loads the
// 670-byte record from "roll.ini" in the current directory, asks for every
// setting in a fixed order and writes the record back.
#include <unistd.h>

#include <cstdio>

#include "inifile.h"
#include "prompt.h"
#include "record.h"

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
  getbyte("LPT Port [%d] : ", 0, lptindex, 1, portmin, portmax,
          "Valid range : 1 to 4 inclusive\n");
  getbyte("MIDI Channel [%d] : ", 0, midichannel, 1, channelmin, channelmax,
          "Valid range : 1 to 16 inclusive\n");
  for (const longsetting &s : longsettings) {
    getlong(s.label, s.address);
  }
  getbyte("Number of Notes [%d] : ", 0, notecount, 0, countmin, countmax,
          "Valid range : 1 to 128 inclusive\n");
  // The count just entered; a larger one kept from the file stops at hole 128.
  for (int16_t i = 0; i < inibyte[notecount] && i < holecount; i++) {
    getbyte("Hole #%d MIDI note [%d]: ", i + 1, holenoteat(i + 1), 0, notemin, notemax,
            "Valid range : 0 to 127 inclusive\n");
    getlong("  Distance from edge (steps)", holedistanceat(i + 1));
  }

  if (!saverecord(inifile, inibyte)) {
    fputs("Cannot update roll.ini\n", stdout);
    return 1;
  }
  return 0;
}
