// rollini check: the hole table's errors and warnings.
#include "check.h"

#include <vector>

#include "command.h"
#include "messages.h"
#include "record.h"

namespace {

int check(int argc, char **argv) {
  cmdline line;
  int status;
  if (!takecommandline(argc, argv, {}, {0, 1, nullptr, 0}, &line, &status)) {
    return status;
  }
  const char *path = recordoperand(line, 0);
  unsigned char rec[recordsize];
  if (!load(path, rec)) {
    return 2;
  }
  std::vector<finding> findings = checkrecord(rec);
  if (print(checktext(path, rec, findings)) != 0) {
    return 2;
  }
  for (const finding &f : findings) {
    if (f.error) {
      return 1;
    }
  }
  return 0;
}

}  // namespace

extern const command checkcommand = {
    "check", "check [FILE]\n",
    "  check   the hole table's errors and warnings; exit 1 on any error\n", check};
