// rollsetup: the setup file editor of the punching machine. Loads the
// 670-byte record from "roll.ini" in the current directory (or the file the
// command line names), asks for every setting in a fixed order and writes
// the record back.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cmdline.h"
#include "prompt.h"
#include "record.h"
#include "recordedit.h"
#include "settings.h"

namespace {

const char program[] = "rollsetup";

const char help[] =
    "Usage: rollsetup [FILE]\n"
    "       rollsetup --help | --version\n"
    "\n"
    "Edits FILE (default roll.ini), the 670-byte setup record of the\n"
    "roll-punching machine: asks for every setting in turn, the current value\n"
    "in brackets (Enter keeps it), and saves the record after the last answer.\n"
    "\n"
    "  --help     shows this text\n"
    "  --version  shows the version\n"
    "\n"
    "See rollsetup(1); rollini(1) writes a first record.\n";

enum { versionoption };
const std::vector<cmdoption> options = {{"--version", takesnothing}};

}  // namespace

int main(int argc, char **argv) {
  // The command line is looked at before anything is shown or touched.
  cmdline line;
  std::string error;
  if (!parsecmdline(argc - 1, argv + 1, options, &line, &error)) {
    return cmdusage(program, error);
  }
  if (line.help) {
    return cmdhelp(program, help);
  }
  if (cmdhas(line, versionoption)) {
    return cmdversion(program);
  }
  if (line.operands.size() > 1) {
    return cmdusage(program, "extra operand '" + line.operands[1] + "'");
  }
  if (!line.operands.empty() && line.operands[0] == "-") {
    return cmdusage(
        program, "the record cannot come from standard input, which gives the answers");
  }
  // The dialogue's texts name the record as given.
  const char *inifile = line.operands.empty() ? recordfile : line.operands[0].c_str();
  promptrecord(inifile);

  if (isatty(fileno(stdout))) {
    fputs("\033[2J\033[H", stdout);  // clear the screen, cursor home
  }
  fputs("Vantrel PUNCH VERSION 5.0\n\nSetup File Editor Utility\n\n", stdout);

  // One editor at a time: the lock is taken before the record is loaded and
  // held until the program ends; whatever keeps the save from working is told
  // before the first question.
  recordedit edit;
  std::string message;
  if (editbegin(inifile, program, editrecord, false, inibyte, &edit, &message) != 0) {
    fputs(message.c_str(), stdout);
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

  int status = editsave(edit, inibyte, &message);
  fputs(message.c_str(), stdout);
  return status;
}
