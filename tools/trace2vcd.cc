// trace2vcd: turns QEMU's trace log of parallel port writes into a Value
// Change Dump of the coil lines, to open the hardware build's waveforms in
// a VCD reader.
//
//   trace2vcd [--from SECONDS] TRACE VCD
//
// TRACE or VCD may be "-" for standard input or output. Time 0 of the dump
// is --from (writes before it are left out) or else the time of the log's
// first parallel port write. Only data register writes become line changes;
// port B is not in the log, so the gate and speaker lines stay unknown. The
// whole log is read before anything is written: on a line that cannot be
// read the program names it, writes no dump and ends with status 1.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "errormsg.h"
#include "qemutrace.h"
#include "vcd.h"

const char programname[] = "trace2vcd";

static void usage() {
  std::fprintf(stderr, "usage: trace2vcd [--from SECONDS] TRACE VCD\n");
}

int main(int argc, char **argv) {
  bool from = false;
  int64_t fromns = 0;
  int arg = 1;
  if (argc > arg && std::strcmp(argv[arg], "--from") == 0) {
    if (argc <= arg + 1 || !tracetimearg(argv[arg + 1], fromns)) {
      usage();
      return 2;
    }
    from = true;
    arg += 2;
  }
  if (argc - arg != 2) {
    usage();
    return 2;
  }
  const char *inpath = argv[arg];
  const char *outpath = argv[arg + 1];

  FILE *in = std::strcmp(inpath, "-") == 0 ? stdin : std::fopen(inpath, "r");
  if (in == nullptr) {
    errormsg("cannot read %s: %s", inpath, std::strerror(errno));
    return 1;
  }
  std::vector<tracewrite> all;
  std::string bad;
  long badline = tracefile(in, all, bad);
  if (badline > 0) {
    errormsg("%s:%ld: %s: %s", inpath, badline, tracebadline, bad.c_str());
    return 1;
  }
  if (badline < 0) {
    errormsg("cannot read %s: %s", inpath, std::strerror(errno));
    return 1;
  }
  if (in != stdin) {
    std::fclose(in);
  }
  std::vector<tracewrite> writes;
  for (const tracewrite &w : all) {
    if (w.reg == tracedatareg && (!from || w.ns >= fromns)) {
      writes.push_back(w);
    }
  }
  int64_t firstns = all.empty() ? 0 : all[0].ns;
  int64_t base = from ? fromns : firstns;

  bool tostdout = std::strcmp(outpath, "-") == 0;
  FILE *out = tostdout ? stdout : std::fopen(outpath, "w");
  if (out == nullptr) {
    errormsg("cannot write %s: %s", outpath, std::strerror(errno));
    return 1;
  }
  // A half-written dump is removed, but only when it is a plain file: the
  // path may name a device (/dev/full), and unlinking that as root deletes it.
  struct stat st;
  bool regular = !tostdout && fstat(fileno(out), &st) == 0 && S_ISREG(st.st_mode);
  vcdwriter vcd;
  vcdbegin(vcd, out, false, "trace2vcd: QEMU parallel port trace, time from its start");
  int64_t last = 0;
  for (const tracewrite &w : writes) {
    vcddata(vcd, w.ns - base, static_cast<unsigned char>(w.value));
    last = w.ns - base;
  }
  bool ok = vcdend(vcd, last);
  if (!tostdout && std::fclose(out) != 0) {
    ok = false;
  }
  if (!ok) {
    errormsg("error writing %s", outpath);
    if (regular) {
      unlink(outpath);
    }
    return 1;
  }
  return 0;
}
