// The sizes file's name and its millimetres, read exactly.
#include "sizes.h"

#include <gtest/gtest.h>

#include "record.h"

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

TEST(Sizes, TheCommentNamesTheRecordOnOneLine) {
  machinesizes s;
  s.carriage = 28200000;
  EXPECT_EQ(
      sizestext(s, "dir/a\ncarriagemm = 2\t\x7f.ini"),
      "# The sizes of the machine of a?carriagemm = 2??.ini, in millimetres (rollini "
      "calibrate)\n"
      "carriagemm = 0.0282\n");
}

TEST(Sizes, TheTextHoldsTheKnownSizesOnly) {
  machinesizes s;
  s.carriage = 28200000;
  s.hole = 1800000000;
  EXPECT_EQ(sizestext(s, "dir/roll.ini"),
            "# The sizes of the machine of roll.ini, in millimetres (rollini calibrate)\n"
            "carriagemm = 0.0282\n"
            "holemm = 1.8\n");
  s.paper = 285750000000;
  s.trailer = 100000000000;
  EXPECT_EQ(sizestext(s, "roll.ini"),
            "# The sizes of the machine of roll.ini, in millimetres (rollini calibrate)\n"
            "carriagemm = 0.0282\n"
            "holemm = 1.8\n"
            "paperwidth = 285.75mm\n"
            "trailer = 100mm\n");
  // How the rolls play, after the lengths; none written when unset.
  s.held = 1;
  s.softhole = 90;
  EXPECT_EQ(sizestext(s, "roll.ini"),
            "# The sizes of the machine of roll.ini, in millimetres (rollini calibrate)\n"
            "carriagemm = 0.0282\n"
            "holemm = 1.8\n"
            "paperwidth = 285.75mm\n"
            "trailer = 100mm\n"
            "# How its rolls play (rollini set)\n"
            "held = yes\n"
            "softhole = 90\n");
}

// held takes yes or no; a pedal's hole a number up to the record's 128 holes,
// 0 for none.
TEST(Sizes, HowTheRollsPlay) {
  const sizesetting *held = sizesettingnamed("held");
  const sizesetting *sustain = sizesettingnamed("sustainhole");
  ASSERT_TRUE(held != nullptr && sustain != nullptr);
  EXPECT_TRUE(sizesettingnamed("holemm") == nullptr);
  struct {
    const sizesetting &k;
    const char *text;
    bool ok;
    int v;
    const char *why;
  } cases[] = {
      {*held, "yes", true, 1, ""},
      {*held, "no", true, 0, ""},
      {*held, "Yes", false, 7, "\"Yes\": yes or no"},
      {*held, "1", false, 7, "\"1\": yes or no"},
      {*sustain, "89", true, 89, ""},
      {*sustain, "128", true, 128, ""},
      {*sustain, "0", true, 0, ""},
      {*sustain, "129", false, 7, "\"129\": a hole's number, 1 to 128 (0 for none)"},
      {*sustain, "-1", false, 7, "\"-1\": a hole's number, 1 to 128 (0 for none)"},
      {*sustain, "", false, 7, "\"\": a hole's number, 1 to 128 (0 for none)"},
      {*sustain, "0089", false, 7, "\"0089\": a hole's number, 1 to 128 (0 for none)"},
  };
  for (const auto &c : cases) {
    int v = 7;
    std::string why;
    EXPECT_EQ(readsizesetting(c.k, c.text, &v, &why), c.ok) << c.text;
    EXPECT_EQ(v, c.v) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
  }
  EXPECT_EQ(sizesettingtext(*held, 1), "yes");
  EXPECT_EQ(sizesettingtext(*held, 0), "no");
  EXPECT_EQ(sizesettingtext(*sustain, 89), "89");
}

// The lengths of paper take their unit; the leader and the trailer take 0.
TEST(Sizes, LengthsOfPaper) {
  const sizekey &hole = sizekeys[2], &paper = sizekeys[3], &leader = sizekeys[4];
  ASSERT_STREQ(hole.key, "holemm");
  ASSERT_STREQ(paper.key, "paperwidth");
  ASSERT_STREQ(leader.key, "leader");
  struct {
    const sizekey &k;
    const char *text;
    bool ok;
    uint64_t pm;
    const char *why;
  } cases[] = {
      {paper, "41", true, 41000000000, ""},
      {paper, "41mm", true, 41000000000, ""},
      {paper, "285.75 mm", true, 285750000000, ""},
      {leader, "0", true, 0, ""},
      {leader, "0mm", true, 0, ""},
      {leader, "300mm", true, 300000000000, ""},
      {paper, "0mm", false, 0, "0: a size must be above 0"},
      {paper, "-41", false, 0, "-41: a size must be above 0"},
      {leader, "-5mm", false, 0, "-5: a length must be 0 or above"},
      {leader, "1001mm", false, 0, "1001: at most 1000 mm"},
      {paper, "11.25in", false, 0,
       "\"11.25in\": not millimetres (such as 300 or 300mm, with at most nine decimals)"},
      {paper, "mm", false, 0,
       "\"mm\": not millimetres (such as 300 or 300mm, with at most nine decimals)"},
      {hole, "1.8mm", false, 0,
       "\"1.8mm\": not millimetres (such as 0.05, with at most nine decimals)"},
      {hole, "0", false, 0, "0: a size must be above 0"},
  };
  for (const auto &c : cases) {
    uint64_t pm = 7;
    std::string why;
    EXPECT_EQ(readsize(c.k, c.text, &pm, &why), c.ok) << c.text;
    EXPECT_EQ(pm, c.ok ? c.pm : 7) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
  }
}

// The ramps' values: a start in whole microseconds, an acceleration in
// mm/s^2 or steps/s^2 (the unit when none is given), 0 for none.
TEST(Sizes, Ramps) {
  const rampkey &start = *rampkeynamed("carriagestart"),
                &accel = *rampkeynamed("rolleraccel");
  ASSERT_TRUE(accel.accel && accel.roller && !start.accel && !start.roller);
  EXPECT_EQ(rampkeynamed("carriagemm"), nullptr);
  struct {
    const rampkey &k;
    const char *text;
    bool ok;
    uint64_t value;
    bool mm;
    const char *why;
  } cases[] = {
      {start, "3000", true, 3000, false, ""},
      {start, "3000us", true, 3000, false, ""},
      {start, "3000 us", true, 3000, false, ""},
      {start, "0", true, 0, false, ""},
      {start, "1000000000", true, 1000000000, false, ""},
      {start, "1000000001", false, 0, false, "1000000001: at most 1000000000 us"},
      {start, "99999999999999999999", false, 0, false,
       "\"99999999999999999999\": not a step time in microseconds (such as 3000 or "
       "3000us)"},
      {start, "3ms", false, 0, false,
       "\"3ms\": not a step time in microseconds (such as 3000 or 3000us)"},
      {start, "2.5", false, 0, false,
       "\"2.5\": not a step time in microseconds (such as 3000 or 3000us)"},
      {start, "-3000", false, 0, false, "-3000: a step time must be 0 or above"},
      {accel, "1000", true, 1000000000000, false, ""},
      {accel, "1000steps/s^2", true, 1000000000000, false, ""},
      {accel, "1000 steps/s2", true, 1000000000000, false, ""},
      {accel, "28.2mm/s^2", true, 28200000000, true, ""},
      {accel, "0.000000001 mm/s2", true, 1, true, ""},
      {accel, "0mm/s^2", true, 0, false, ""},
      {accel, "1000000000.5", false, 0, false,
       "1000000000.5: at most 1000000000 steps/s^2"},
      {accel, "-5mm/s^2", false, 0, false, "-5: an acceleration must be 0 or above"},
      {accel, "5 m/s^2", false, 0, false,
       "\"5 m/s^2\": not an acceleration (such as 1000steps/s^2 or 28.2mm/s^2, with at "
       "most nine decimals)"},
  };
  for (const auto &c : cases) {
    sizeramp r{7, 7, !c.mm};
    std::string why;
    EXPECT_EQ(readramp(c.k, c.text, &r, &why), c.ok) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
    if (c.ok) {
      EXPECT_EQ(c.k.accel ? r.accel : r.startus, c.value) << c.text;
      EXPECT_EQ(c.k.accel ? r.mm : false, c.mm) << c.text;
    }
  }
  // In steps/s^2, with a step's size for mm/s^2.
  machinesizes s;
  s.carriage = 28200000;
  s.carriageramp = {3000, 28200000000, true};
  s.rollerramp = {4500, 1500000000000, false};
  EXPECT_DOUBLE_EQ(sizesaccel(s, false), 1000);
  EXPECT_DOUBLE_EQ(sizesaccel(s, true), 1500);
  s.carriage = 0;
  EXPECT_EQ(sizesaccel(s, false), 0);
  s.carriage = 28200000;
  EXPECT_EQ(sizestext(s, "roll.ini"),
            "# The sizes of the machine of roll.ini, in millimetres (rollini calibrate)\n"
            "carriagemm = 0.0282\n"
            "# The motors' ramps (rollini set)\n"
            "carriagestart = 3000us\n"
            "rollerstart = 4500us\n"
            "carriageaccel = 28.2mm/s^2\n"
            "rolleraccel = 1500steps/s^2\n");
}

// The longest text a sizes file can have, for a record's longest last name,
// stays within what the file may hold (sizeslimit): what a killed run's
// temporary of it may have for the next run to clear it (lock.cc).
TEST(Sizes, TheLongestTextFitsARecordsSize) {
  machinesizes s;
  const uint64_t longest = 999999999999;  // 999.999999999 mm
  for (const sizekey &k : sizekeys) {
    s.*(k.size) = longest;
  }
  s.punchline = 17;
  s.punchlow = 0;  // "high"
  s.releaseus = releasemaxus;
  s.carriageramp = {rampmaxus, 999999999999999999, false};
  s.rollerramp = s.carriageramp;
  s.held = 1;
  s.sustainhole = 127;
  s.softhole = 128;
  std::string text = sizestext(s, ("dir/" + std::string(255, 'x')).c_str());
  EXPECT_LE(text.size(), sizeslimit);
  // The comment names a long record by its first 180 bytes, whole
  // characters only.
  const std::string head = "# The sizes of the machine of ", tail = ", in millimetres";
  std::string accents;
  for (int i = 0; i < 30; i++) {
    accents += "\xc3\xa9";  // two bytes each
  }
  for (const auto &c :
       {std::pair<std::string, std::string>{std::string(180, 'x'), std::string(180, 'x')},
        {std::string(179, 'x') + accents, std::string(179, 'x') + "..."},
        {std::string(178, 'x') + accents, std::string(178, 'x') + "\xc3\xa9..."}}) {
    EXPECT_EQ(sizestext(s, c.first.c_str())
                  .substr(0, head.size() + c.second.size() + tail.size()),
              head + c.second + tail);
  }
}

}  // namespace
