// The sizes file's name and its millimetres, read exactly.
#include "sizes.h"

#include <gtest/gtest.h>

namespace {

TEST(Sizes, NamedAfterTheRecord) {
  struct {
    const char *record, *sizes;
  } cases[] = {
      {"roll.ini", "roll.mm"},
      {"machines/a.ini", "machines/a.mm"},
      {"machine2", "machine2.mm"},
      {"roll.INI", "roll.INI.mm"},
      {"roll.ini.bak", "roll.ini.bak.mm"},
      {"dir.ini/roll", "dir.ini/roll.mm"},
      {"/abs/x.ini", "/abs/x.mm"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(sizespath(c.record), c.sizes) << c.record;
  }
}

TEST(Sizes, MillimetresReadToThePicometre) {
  struct {
    const char *text;
    mmread r;
    uint64_t pm;
  } cases[] = {
      {"0.0282", mmok, 28200000},
      {"1000", mmok, 1000000000000},
      {"0.000000001", mmok, 1},
      {"5.", mmok, 5000000000},
      {".5", mmok, 500000000},
      {"1.8", mmok, 1800000000},
      {"0", mmzero, 0},
      {"0.000", mmzero, 0},
      {"1000.000000001", mmpast, 0},
      {"99999999999999999999", mmpast, 0},
      {"0.0000000001", mmbad, 0},
      {"-1", mmbad, 0},
      {"+1", mmbad, 0},
      {"1mm", mmbad, 0},
      {"", mmbad, 0},
      {".", mmbad, 0},
      {" 1", mmbad, 0},
  };
  for (const auto &c : cases) {
    uint64_t pm = 0;
    EXPECT_EQ(readmm(c.text, &pm), c.r) << c.text;
    EXPECT_EQ(pm, c.pm) << c.text;
  }
  EXPECT_EQ(mmfault("-0.5"), "-0.5: a size must be above 0");
  EXPECT_EQ(mmfault("0"), "0: a size must be above 0");
  EXPECT_EQ(mmfault("1200"), "1200: at most 1000 mm");
  EXPECT_EQ(mmfault("x\n"),
            "\"x\\x0A\": not millimetres (such as 0.05, with at most nine decimals)");
  EXPECT_EQ(mmtext(50000000), "0.05");
  EXPECT_EQ(mmtext(1000000000000), "1000");
  EXPECT_EQ(mmtext(1), "0.000000001");
}

TEST(Sizes, TheTextHoldsTheKnownSizesOnly) {
  machinesizes s;
  s.carriage = 28200000;
  s.hole = 1800000000;
  EXPECT_EQ(sizestext(s, "dir/roll.ini"),
            "# The sizes of the machine of roll.ini, in millimetres (rollini calibrate)\n"
            "carriagemm = 0.0282\n"
            "holemm = 1.8\n");
}

}  // namespace
