// rollini show: every setting with the editor's labels, then the holes in
// use.
#include "command.h"
#include "showtext.h"

namespace {

int show(int argc, char **argv) {
  return printrecord(argc, argv, showtext);
}

}  // namespace

extern const command showcommand = {
    "show", "show [FILE]\n",
    "  show    every setting with the editor's labels, then the holes in use;\n"
    "          values outside the ranges the editor accepts are marked\n",
    show};
