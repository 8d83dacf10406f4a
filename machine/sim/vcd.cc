#include "vcd.h"

#include <cinttypes>

#include "hardware.h"

struct vcdline {
  const char *name;
  char id;
  bool portb;  // a port B bit, else a data bit
  unsigned char mask;
};

static const vcdline vcdlines[vcdlinecount] = {
    {"carriage0", 'a', false, carriagecoil0}, {"carriage1", 'b', false, carriagecoil1},
    {"carriage2", 'c', false, carriagecoil2}, {"carriage3", 'd', false, carriagecoil3},
    {"roll0", 'e', false, rollcoil0},         {"roll1", 'f', false, rollcoil1},
    {"roll2", 'g', false, rollcoil2},         {"roll3", 'h', false, rollcoil3},
    {"timer2gate", 'i', true, portbgate},     {"speaker", 'j', true, portbspeaker},
};

static char vcdvalue(signed char v) {
  return v < 0 ? 'x' : static_cast<char>('0' + v);
}

void vcdbegin(vcdwriter &w, FILE *f, bool knownstart, const char *comment) {
  w.f = f;
  w.lastns = 0;
  if (comment != nullptr) {
    std::fprintf(f, "$comment\n  %s\n$end\n", comment);
  }
  std::fputs("$timescale 1ns $end\n$scope module steptest $end\n", f);
  for (const vcdline &l : vcdlines) {
    std::fprintf(f, "$var wire 1 %c %s $end\n", l.id, l.name);
  }
  std::fputs("$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n", f);
  for (int i = 0; i < vcdlinecount; i++) {
    w.line[i] = knownstart ? 0 : -1;
    std::fprintf(f, "%c%c\n", vcdvalue(w.line[i]), vcdlines[i].id);
  }
  std::fputs("$end\n", f);
}

static void vcdwrite(vcdwriter &w, int64_t ns, bool portb, unsigned char value) {
  bool stamped = false;
  for (int i = 0; i < vcdlinecount; i++) {
    const vcdline &l = vcdlines[i];
    if (l.portb != portb) {
      continue;
    }
    signed char v = (value & l.mask) ? 1 : 0;
    if (v == w.line[i]) {
      continue;
    }
    if (!stamped) {
      w.lastns = ns > w.lastns ? ns : w.lastns + 1;
      std::fprintf(w.f, "#%" PRId64 "\n", w.lastns);
      stamped = true;
    }
    w.line[i] = v;
    std::fprintf(w.f, "%c%c\n", vcdvalue(v), l.id);
  }
}

void vcddata(vcdwriter &w, int64_t ns, unsigned char value) {
  vcdwrite(w, ns, false, value);
}

void vcdportb(vcdwriter &w, int64_t ns, unsigned char value) {
  vcdwrite(w, ns, true, value);
}

bool vcdend(vcdwriter &w, int64_t ns) {
  if (ns > w.lastns) {
    w.lastns = ns;
    std::fprintf(w.f, "#%" PRId64 "\n", ns);
  }
  return std::fflush(w.f) == 0 && !std::ferror(w.f);
}
