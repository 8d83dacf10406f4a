// rollini export: the whole record as "key = value" lines.
#include "command.h"
#include "recordtext.h"

namespace {

int exportrecord(int argc, char **argv) {
  return printrecord(argc, argv, exporttext);
}

}  // namespace

extern const command exportcommand = {
    "export", "export [FILE]\n",
    "  export  the whole record as \"key = value\" lines on standard output\n",
    exportrecord};
