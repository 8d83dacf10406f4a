// rollini export: the whole record as "key = value" lines.
#include "command.h"
#include "messages.h"
#include "record.h"
#include "recordtext.h"

namespace {

// No options of its own, hence the empty list.
int exportrecord(int argc, char **argv) {
  cmdline line;
  int status;
  if (!takecommandline(argc, argv, {}, {0, 1, nullptr, 0}, &line, &status)) {
    return status;
  }
  unsigned char rec[recordsize];
  // An unreadable record ends with status 1 here, where check and fit return 2; scripts that test
  // the status can tell the difference.
  if (!load(recordoperand(line, 0), rec)) {
    return 1;
  }
  return print(exporttext(rec));
}

}  // namespace

extern const command exportcommand = {
    "export", "export [FILE]\n",
    "  export  the whole record as \"key = value\" lines on standard output\n",
    exportrecord};
