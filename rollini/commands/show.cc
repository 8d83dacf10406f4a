// rollini show: every setting with the editor's labels, then the holes in
// use.
#include "command.h"
#include "messages.h"
#include "record.h"
#include "showtext.h"

namespace {

int show(int argc, char **argv) {
  cmdline line;
  int status;
  if (!takecommandline(argc, argv, {}, {0, 1, nullptr, 0}, &line, &status)) {
    return status;
  }
  unsigned char rec[recordsize];
  if (!load(recordoperand(line, 0), rec)) {
    return 1;
  }
  return print(showtext(rec));
}

}  // namespace

extern const command showcommand = {
    "show", "show [FILE]\n",
    "  show    every setting with the editor's labels, then the holes in use;\n"
    "          values outside the ranges the editor accepts are marked\n",
    show};
