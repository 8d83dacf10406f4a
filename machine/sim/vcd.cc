/*
 * Turns writes to the data, port B and control registers into Value Change Dump text, going
 * through one table that ties each line to a register and a bit mask. vcdbegin has to run first,
 * since it fills the writer's state and prints the header. Each register's function then passes
 * its byte to vcdwrite, which compares the lines with their last values and prints the
 * differences. vcdend flushes the stream but leaves closing it to the caller.
 */
#include "vcd.h"

#include <cinttypes>

#include "hardware.h"
#include "punchline.h"

// Where a line's value comes from.
enum vcdsource { fromdata, fromportb, fromcontrol, frompunch };

struct vcdline {
  const char *name;
  char id;
  vcdsource source;
  unsigned char mask;
};

// An entry's position is also its index in the writer's line array, so the table and vcdlinecount
// have to change together. The punch's mask is 0 because its bit depends on the pin chosen at run
// time.
static const vcdline vcdlines[vcdlinecount] = {
    {"carriage0", 'a', fromdata, carriagecoil0},
    {"carriage1", 'b', fromdata, carriagecoil1},
    {"carriage2", 'c', fromdata, carriagecoil2},
    {"carriage3", 'd', fromdata, carriagecoil3},
    {"roll0", 'e', fromdata, rollcoil0},
    {"roll1", 'f', fromdata, rollcoil1},
    {"roll2", 'g', fromdata, rollcoil2},
    {"roll3", 'h', fromdata, rollcoil3},
    {"timer2gate", 'i', fromportb, portbgate},
    {"speaker", 'j', fromportb, portbspeaker},
    {"control0", 'k', fromcontrol, controlstrobe},
    {"control1", 'l', fromcontrol, controlautofd},
    {"control2", 'm', fromcontrol, controlinit},
    {"control3", 'n', fromcontrol, controlselectin},
    {"punch", 'o', frompunch, 0},
};

static char vcdvalue(signed char v) {
  return v < 0 ? 'x' : static_cast<char>('0' + v);
}

void vcdbegin(vcdwriter &w, FILE *f, bool knownstart, const char *comment, int punchpin,
              bool punchhigh) {
  w.f = f;
  w.lastns = 0;
  w.punchpin = punchlinepin(punchpin) ? punchpin : 0;
  w.punchhigh = punchhigh;
  // Set here on each begin, so a caller that wants every step flushed must set it after this call.
  w.flusheach = false;
  if (comment != nullptr) {
    std::fprintf(f, "$comment\n  %s\n$end\n", comment);
  }
  std::fputs("$timescale 1ns $end\n$scope module steptest $end\n", f);
  for (const vcdline &l : vcdlines) {
    std::fprintf(f, "$var wire 1 %c %s $end\n", l.id, l.name);
  }
  std::fputs("$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n", f);
  for (int i = 0; i < vcdlinecount; i++) {
    vcdsource s = vcdlines[i].source;
    bool known = knownstart && s != fromcontrol && (s != frompunch || w.punchpin == 0);
    w.line[i] = known ? 0 : -1;
    std::fprintf(f, "%c%c\n", vcdvalue(w.line[i]), vcdlines[i].id);
  }
  std::fputs("$end\n", f);
}

static void vcdwrite(vcdwriter &w, int64_t ns, vcdsource source, unsigned char value) {
  bool stamped = false;
  for (int i = 0; i < vcdlinecount; i++) {
    const vcdline &l = vcdlines[i];
    signed char v;
    if (l.source == frompunch) {
      // The punch's bit at its active level fires it, whatever the others.
      if (source != fromcontrol) {
        continue;
      }
      // Comparing only the bit that differs between rest and firing covers both polarities. With a
      // rest byte of 0x0B and a firing byte of 0x0A, bit is 0x01: writing 0x0A gives 1, writing
      // 0x03 gives 0.
      unsigned char rest = punchlinebyte(w.punchpin, w.punchhigh, false);
      unsigned char bit = rest ^ punchlinebyte(w.punchpin, w.punchhigh, true);
      v = w.punchpin != 0 && (value & bit) != (rest & bit) ? 1 : 0;
    } else if (l.source == source) {
      v = (value & l.mask) ? 1 : 0;
    } else {
      continue;
    }
    // An unknown line holds -1, which equals neither 0 nor 1, so its first write is printed even
    // when it is 0.
    if (v == w.line[i]) {
      continue;
    }
    if (!stamped) {
      // After a step at 7001, a write stamped 6000 goes out at 7002.
      w.lastns = ns > w.lastns ? ns : w.lastns + 1;
      std::fprintf(w.f, "#%" PRId64 "\n", w.lastns);
      stamped = true;
    }
    w.line[i] = v;
    std::fprintf(w.f, "%c%c\n", vcdvalue(v), l.id);
  }
  if (stamped && w.flusheach) {
    std::fflush(w.f);
  }
}

void vcddata(vcdwriter &w, int64_t ns, unsigned char value) {
  vcdwrite(w, ns, fromdata, value);
}

void vcdportb(vcdwriter &w, int64_t ns, unsigned char value) {
  vcdwrite(w, ns, fromportb, value);
}

void vcdcontrol(vcdwriter &w, int64_t ns, unsigned char value) {
  vcdwrite(w, ns, fromcontrol, value);
}

bool vcdend(vcdwriter &w, int64_t ns) {
  if (ns > w.lastns) {
    w.lastns = ns;
    std::fprintf(w.f, "#%" PRId64 "\n", ns);
  }
  // The flush brings out errors in text still buffered; ferror also catches a failure from an
  // earlier write.
  return std::fflush(w.f) == 0 && !std::ferror(w.f);
}
