// rollini show: every setting with the editor's labels, then the holes in
// use.
#include "command.h"
#include "messages.h"
#include "record.h"
#include "showtext.h"

namespace {

enum { showmm };
const std::vector<cmdoption> options = {mmoption};

int show(int argc, char **argv) {
  cmdline line;
  int status;
  if (!takecommandline(argc, argv, options, {0, 1, nullptr, 0}, &line, &status)) {
    return status;
  }
  planscale mm;
  if (!takemm(line, showmm, "show", &mm)) {
    return 2;
  }
  const char *path = recordoperand(line, 0);
  unsigned char rec[recordsize];
  if (!load(path, rec)) {
    return 1;
  }
  machinesizes sizes;
  sizesfile f;
  if (!loadsizesof(path, &sizes, &f)) {
    return 2;
  }
  std::string from = !mm.given ? f.path : f.exists ? "--mm and " + f.path : "--mm";
  return print(showtext(rec, withmm(sizes, mm), from.c_str()));
}

}  // namespace

extern const command showcommand = {
    "show", "show [FILE] [--mm C,R]\n",
    "  show    every setting with the editor's labels, then the holes in use;\n"
    "          values outside the ranges the editor accepts are marked; with\n"
    "          the machine's sizes also in millimetres and the paper's speed\n",
    show};
