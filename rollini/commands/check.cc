// rollini check: the hole table's errors and warnings.
#include "check.h"

#include <vector>

#include "command.h"
#include "messages.h"
#include "record.h"

namespace {

// The enumerator is the option's index in options, and takemm finds --mm by it, so the two lists
// must keep the same order.
enum { checkmm };
const std::vector<cmdoption> options = {mmoption};

int check(int argc, char **argv) {
  cmdline line;
  int status;
  if (!takecommandline(argc, argv, options, {0, 1, nullptr, 0}, &line, &status)) {
    return status;
  }
  planscale mm;
  if (!takemm(line, checkmm, "check", &mm)) {
    return 2;
  }
  const char *path = recordoperand(line, 0);
  unsigned char rec[recordsize];
  if (!load(path, rec)) {
    return 2;
  }
  machinesizes sizes;
  sizesfile f;
  if (!loadsizesof(path, &sizes, &f)) {
    return 2;
  }
  std::vector<finding> findings = checkrecord(rec, withmm(sizes, mm));
  std::string punch;
  // A size of 0 is an unknown one. The punch's line is written as soon as one of its three sizes
  // is known, and left out when none is.
  if (sizes.punchline != 0 || sizes.punchlow != 0 || sizes.releaseus != 0) {
    punch = f.path + ": the punch: " + punchlinetext(sizes) + "\n";
  }
  if (print(checktext(path, rec, findings) + punch) != 0) {
    return 2;
  }
  // Warnings alone leave the status at 0; the first error makes it 1. The report is printed before
  // this, so it is whole either way.
  for (const finding &f : findings) {
    if (f.error) {
      return 1;
    }
  }
  return 0;
}

}  // namespace

extern const command checkcommand = {
    "check", "check [FILE] [--mm C,R]\n",
    "  check   the record's errors (impossible geometry among them) and\n"
    "          warnings (likely slips of units), and the punch's line of the\n"
    "          sizes file; exit 1 on any error\n",
    check};
