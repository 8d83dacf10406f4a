// The VCD writer's exact output.
#include "vcd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "hardware.h"

struct memfile {
  char *buf = nullptr;
  size_t size = 0;
  FILE *f = nullptr;
};

static void memopen(memfile &m) {
  m.f = open_memstream(&m.buf, &m.size);
  ASSERT_NE(m.f, nullptr);
}

static std::string memclose(memfile &m) {
  std::fclose(m.f);
  std::string s(m.buf, m.size);
  std::free(m.buf);
  return s;
}

static const char header[] =
    "$timescale 1ns $end\n"
    "$scope module steptest $end\n"
    "$var wire 1 a carriage0 $end\n"
    "$var wire 1 b carriage1 $end\n"
    "$var wire 1 c carriage2 $end\n"
    "$var wire 1 d carriage3 $end\n"
    "$var wire 1 e roll0 $end\n"
    "$var wire 1 f roll1 $end\n"
    "$var wire 1 g roll2 $end\n"
    "$var wire 1 h roll3 $end\n"
    "$var wire 1 i timer2gate $end\n"
    "$var wire 1 j speaker $end\n"
    "$var wire 1 k control0 $end\n"
    "$var wire 1 l control1 $end\n"
    "$var wire 1 m control2 $end\n"
    "$var wire 1 n control3 $end\n"
    "$var wire 1 o punch $end\n"
    "$upscope $end\n"
    "$enddefinitions $end\n"
    "#0\n"
    "$dumpvars\n";

// A freshly reset PC: gate on, hold pattern 12, a step to 6, a roll step,
// all off, gate off; only the lines that change are written.
TEST(Vcd, KnownStartWritesOnlyChanges) {
  memfile m;
  memopen(m);
  vcdwriter w;
  vcdbegin(w, m.f, true, "two steps");
  vcdportb(w, 100, portbgate);
  vcddata(w, 250, 12);
  vcddata(w, 300, 12);  // no change: nothing written
  vcddata(w, 1000, 6);
  vcddata(w, 2000, 0x60);
  vcddata(w, 3000, 0);
  vcdportb(w, 3500, portbtimer2out);  // bit 5 is no line of the dump
  vcdportb(w, 3600, 0);
  EXPECT_TRUE(vcdend(w, 5000));
  std::string want = std::string("$comment\n  two steps\n$end\n") + header +
                     "0a\n0b\n0c\n0d\n0e\n0f\n0g\n0h\n0i\n0j\nxk\nxl\nxm\nxn\n0o\n$end\n"
                     "#100\n1i\n"
                     "#250\n1c\n1d\n"
                     "#1000\n1b\n0d\n"
                     "#2000\n0b\n0c\n1f\n1g\n"
                     "#3000\n0f\n0g\n"
                     "#3500\n0i\n"
                     "#5000\n";
  EXPECT_EQ(memclose(m), want);
}

// Unknown start: the first write sets every data line, zeros included; the
// port B lines stay unknown. Writes at the same or an earlier time, and at
// time 0, each get their own time step 1 ns after the previous one; the end
// adds no time step that is not later.
TEST(Vcd, UnknownStartAndCrowdedTimes) {
  memfile m;
  memopen(m);
  vcdwriter w;
  vcdbegin(w, m.f, false, nullptr);
  vcddata(w, 0, 0x0c);
  vcddata(w, 7000, 0x04);
  vcddata(w, 7000, 0x06);
  vcddata(w, 6000, 0x02);
  vcddata(w, 9000, 0x03);
  EXPECT_TRUE(vcdend(w, 8000));
  std::string want = std::string(header) +
                     "xa\nxb\nxc\nxd\nxe\nxf\nxg\nxh\nxi\nxj\nxk\nxl\nxm\nxn\nxo\n$end\n"
                     "#1\n0a\n0b\n1c\n1d\n0e\n0f\n0g\n0h\n"
                     "#7000\n0d\n"
                     "#7001\n1b\n"
                     "#7002\n0c\n"
                     "#9000\n1a\n";
  EXPECT_EQ(memclose(m), want);
}

// The control register's bits as written, and the punch as they drive its
// line: each pin and level, the other bits changing nothing of the punch.
TEST(Vcd, ControlBitsAndThePunch) {
  struct {
    int pin;
    bool high;
    unsigned char rest, fire;
  } cases[] = {
      {1, true, 0x0B, 0x0A},   {1, false, 0x0A, 0x0B},  {14, true, 0x0B, 0x09},
      {14, false, 0x09, 0x0B}, {16, true, 0x0B, 0x0F},  {16, false, 0x0F, 0x0B},
      {17, true, 0x0B, 0x03},  {17, false, 0x03, 0x0B},
  };
  for (const auto &c : cases) {
    memfile m;
    memopen(m);
    vcdwriter w;
    vcdbegin(w, m.f, true, nullptr, c.pin, c.high);
    vcdcontrol(w, 10, c.rest);
    vcdcontrol(w, 20, c.fire);
    vcdcontrol(w, 30, c.rest);
    EXPECT_TRUE(vcdend(w, 40));
    std::string text = memclose(m);
    auto bits = [](unsigned char b) {
      std::string out;
      for (int i = 0; i < 4; i++) {
        out += std::string(1, (b >> i & 1) ? '1' : '0') + char('k' + i) + "\n";
      }
      return out;
    };
    auto changed = [](unsigned char from, unsigned char to) {
      std::string out;
      for (int i = 0; i < 4; i++) {
        if ((from >> i & 1) != (to >> i & 1)) {
          out += std::string(1, (to >> i & 1) ? '1' : '0') + char('k' + i) + "\n";
        }
      }
      return out;
    };
    std::string want =
        std::string(header) +
        "0a\n0b\n0c\n0d\n0e\n0f\n0g\n0h\n0i\n0j\nxk\nxl\nxm\nxn\nxo\n$end\n"
        "#10\n" +
        bits(c.rest) + "0o\n#20\n" + changed(c.rest, c.fire) + "1o\n#30\n" +
        changed(c.fire, c.rest) + "0o\n#40\n";
    EXPECT_EQ(text, want) << c.pin << (c.high ? " high" : " low");
  }
}

// A stream that fails is reported at the end.
TEST(Vcd, WriteErrorIsReported) {
  FILE *f = std::fopen("/dev/full", "w");
  if (f == nullptr) {
    GTEST_SKIP() << "no /dev/full";
  }
  vcdwriter w;
  vcdbegin(w, f, true, nullptr);
  vcddata(w, 10, 12);
  EXPECT_FALSE(vcdend(w, 20));
  std::fclose(f);
}
