#include "simdump.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hardware.h"
#include "outputfile.h"
#include "signals.h"
#include "simpc.h"
#include "vcd.h"

static outputfile dumpout;
// The writer's state, shared with the guard (it is forked after the open):
// the guard's writes follow the program's last time step, with the lines as
// the program left them.
static vcdwriter *dump = nullptr;

static void dumphook(const simaccess &a) {
  if (a.port == dataport) {
    vcddata(*dump, a.ns, a.value);
  } else if (a.port == dataport + controloffset) {
    vcdcontrol(*dump, a.ns, a.value);
  } else if (a.port == portb) {
    vcdportb(*dump, a.ns, a.value);
  }
}

bool simdumpopen(const char *path, std::string *why) {
  void *shared = mmap(nullptr, sizeof(vcdwriter), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) {
    *why = std::strerror(errno);
    return false;
  }
  if (!outputopen(&dumpout, path, outputlive, why)) {
    munmap(shared, sizeof(vcdwriter));
    return false;
  }
  dump = static_cast<vcdwriter *>(shared);
  return true;
}

void simdumpbegin(const char *comment, int punchpin, bool punchhigh) {
  if (dump == nullptr) {
    return;
  }
  std::setvbuf(dumpout.stream, nullptr, _IOFBF, 1 << 16);
  vcdbegin(*dump, dumpout.stream, true, comment, punchpin, punchhigh);
  dump->flusheach = true;
  std::fflush(dumpout.stream);
  sim.hook = dumphook;
}

void simdumpguard() {
  if (dump == nullptr || dump->f == nullptr) {
    return;  // killed before the dump began
  }
  // The guard's copy of the stream holds nothing; the file's offset, which
  // the two processes share, is past the program's last write. The program
  // may have been killed between a time step's lines and its write: every
  // line the guard writes is written whole, as if unknown before, at a time
  // after any the program stamped.
  std::fseek(dump->f, 0, SEEK_END);
  for (signed char &l : dump->line) {
    l = -1;
  }
  sim.hook = dumphook;
}

bool simdumpend(std::string *why) {
  if (dump == nullptr) {
    return true;
  }
  sim.hook = nullptr;
  // The end of the dump and its commit, with the stop signals let in.
  signalsunblock();
  bool ok = vcdend(*dump, simns());
  if (!ok) {
    *why = std::strerror(errno);
    outputdrop(&dumpout);
  } else {
    ok = outputcommit(&dumpout, why);
  }
  signalsblock();
  dump = nullptr;
  return ok;
}

void simdumpdrop() {
  sim.hook = nullptr;
  outputdrop(&dumpout);
  dump = nullptr;
}
