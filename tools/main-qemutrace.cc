// qemutrace: the parallel port writes in QEMU's trace log, one line each,
// or the statistics of the data register's write intervals.
//
//   qemutrace [--from SECONDS] TRACE
//   qemutrace --intervals [--from SECONDS] TRACE
//
// A line is "SECONDS ADDR VALUE", for example "1734567890.123456 0x00 0x0c":
// the time stamp as in the trace with exactly 6 decimals, the register
// offset (0x00 data, 0x02 control) and the byte written, in trace order,
// from SECONDS on. --intervals prints the count, median, p99 and maximum of
// the intervals between consecutive data register writes in microseconds.
// The whole trace is read first: on a parallel_ioport_write line that
// cannot be read (or whose time stamp is finer than a microsecond) the
// program names it, prints nothing else and ends with status 1.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "errormsg.h"
#include "qemutrace.h"
#include "stepstats.h"

const char programname[] = "qemutrace";

static void usage() {
  std::fprintf(stderr, "usage: qemutrace [--intervals] [--from SECONDS] TRACE\n");
}

static void printwrites(const std::vector<tracewrite> &writes) {
  for (const tracewrite &w : writes) {
    std::printf("%lld.%06lld 0x%02x 0x%02x\n", static_cast<long long>(w.ns / 1000000000),
                static_cast<long long>(w.ns % 1000000000 / 1000), w.reg, w.value);
  }
}

static void printintervals(const std::vector<tracewrite> &writes) {
  std::vector<int64_t> intervals;
  const tracewrite *last = nullptr;
  for (const tracewrite &w : writes) {
    if (w.reg != tracedatareg) {
      continue;
    }
    if (last != nullptr) {
      intervals.push_back(w.ns - last->ns);
    }
    last = &w;
  }
  stepstats s = stepstatsof(intervals);
  std::printf(
      "data register write intervals: count %zu, median %.1f us, p99 %.1f us, "
      "max %.1f us\n",
      s.count, s.median / 1000, static_cast<double>(s.p99) / 1000,
      static_cast<double>(s.max) / 1000);
}

int main(int argc, char **argv) {
  bool intervals = false;
  bool from = false;
  int64_t fromns = 0;
  int arg = 1;
  for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; arg++) {
    if (std::strcmp(argv[arg], "--intervals") == 0 && !intervals) {
      intervals = true;
    } else if (std::strcmp(argv[arg], "--from") == 0 && !from && arg + 1 < argc &&
               tracetimearg(argv[arg + 1], fromns)) {
      from = true;
      arg++;
    } else {
      usage();
      return 2;
    }
  }
  if (argc - arg != 1) {
    usage();
    return 2;
  }
  const char *path = argv[arg];

  FILE *in = std::fopen(path, "r");
  if (in == nullptr) {
    errormsg("cannot read %s: %s", path, std::strerror(errno));
    return 1;
  }
  std::vector<tracewrite> all;
  std::string bad;
  long badline = tracefile(in, all, bad);
  if (badline < 0) {
    errormsg("cannot read %s: %s", path, std::strerror(errno));
    return 1;
  }
  std::fclose(in);
  if (badline > 0) {
    errormsg("%s:%ld: %s: %s", path, badline, tracebadline, bad.c_str());
    return 1;
  }
  std::vector<tracewrite> writes;
  for (const tracewrite &w : all) {
    if (!from || w.ns >= fromns) {
      writes.push_back(w);
    }
  }
  if (intervals) {
    printintervals(writes);
  } else {
    for (const tracewrite &w : writes) {
      if (w.ns % 1000 != 0) {
        errormsg("%s:%ld: time stamp has more than 6 decimals", path, w.line);
        return 1;
      }
    }
    printwrites(writes);
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    errormsg("error writing standard output: %s", std::strerror(errno));
    return 1;
  }
  return 0;
}
