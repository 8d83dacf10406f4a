/*
 * Checks, table by table, that lengths, times and speeds typed with units become whole steps or
 * microseconds, and that sizes and speeds print with the expected decimals. A typed value takes
 * two stages: readtyped splits the text by the setting's kind, then convertvalue applies the
 * machine sizes and, for a speed, the roller steps of an increment. Accepted rows compare the
 * number and the rounding note; refused rows compare the whole message, so rewording a message in
 * the converter means changing its row here. The tests share no state, since each builds its own
 * sizes.
 */
#include "units.h"

#include <gtest/gtest.h>

#include "record.h"
#include "settings.h"

namespace {

TEST(Units, MillimetresReadExactly) {
  // Expected sizes are in picometres, so 0.05 mm is 50000000. The rows sit on the edges: 1000 is
  // accepted and one picometre more is not, nine decimals pass and ten fail, and a digit on one
  // side of the point is enough ("5." and ".5"). Zero, a missing or third number and a leading
  // blank are refused, as is a twenty-digit number, which would not fit in 64 bits.
  struct {
    const char *text;
    bool ok;
    uint64_t carriage, roller;
  } cases[] = {
      {"0.05,0.1", true, 50000000, 100000000},
      {"1000,0.000000001", true, 1000000000000, 1},
      {"5.,.5", true, 5000000000, 500000000},
      {"0.0282,3", true, 28200000, 3000000000},
      {"1000.000000001,1", false, 0, 0},
      {"0.0000000001,1", false, 0, 0},
      {"0,1", false, 0, 0},
      {"1,", false, 0, 0},
      {"1,2,3", false, 0, 0},
      {" 1,2", false, 0, 0},
      {"99999999999999999999,1", false, 0, 0},
  };
  for (const auto &c : cases) {
    planscale mm;
    EXPECT_EQ(planparsemm(c.text, &mm), c.ok) << c.text;
    // The given flag must agree with the return value, so a refused text leaves it false.
    EXPECT_EQ(mm.given, c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(mm.carriage, c.carriage) << c.text;
      EXPECT_EQ(mm.roller, c.roller) << c.text;
    }
  }
  // The way back from picometres drops trailing zeros, and the point too when nothing follows it,
  // yet still shows a single picometre in full.
  EXPECT_EQ(planmm(50000000), "0.05");
  EXPECT_EQ(planmm(1000000000000), "1000");
  EXPECT_EQ(planmm(1), "0.000000001");
  EXPECT_EQ(planmm(28200000), "0.0282");
}

// Steps of 0.0282 mm across (9 tracks an inch at 100 steps a track), 0.03 mm
// along; the figures worked out by hand.
TEST(Units, ValuesWithTheirUnitsRoundOnce) {
  machinesizes sizes;
  sizes.carriage = 28200000;
  sizes.roller = 30000000;
  // The note compares signed values, not magnitudes: -1.773 rounded to -2 is "less", while 1.773
  // rounded to 2 is "more". It stays empty while rounding moves the value by 1 % or under, and
  // also for a value held at 2^40. Rows that are not speeds pass 0 for rollersteps, which their
  // conversion does not need.
  struct {
    int offset;  // of the setting; holedistance for a hole's distance
    const char *text;
    int64_t rollersteps, value;
    const char *note;
  } cases[] = {
      // 6 / 0.0282 = 212.77, 0.11 % off: rounded without a word.
      {baseline, "6mm", 0, 213, ""},
      {holedistance, "6 mm", 0, 213, ""},
      {carriagelimit, "267.9mm", 0, 9500, ""},
      {baseline, "240", 0, 240, ""},
      {baseline, "240steps", 0, 240, ""},
      // 0.05 / 0.0282 = 1.7730, 2 is 12.8 % more.
      {baseline, "0.05mm", 0, 2,
       "0.05mm is 1.773 carriage steps, rounded to 2 (12.8 % more)"},
      {baseline, "-0.05mm", 0, -2,
       "-0.05mm is -1.773 carriage steps, rounded to -2 (12.8 % less)"},
      // 2 / 0.03 = 66.67: 67, 0.5 % off.
      {rollersteps, "2mm", 0, 67, ""},
      {punchtime, "15ms", 0, 15000, ""},
      {punchtime, "0.5s", 0, 500000, ""},
      {punchtime, "1.5", 0, 2, "1.5 is 1.500 us, rounded to 2 (33.3 % more)"},
      {punchtime, "0.0004ms", 0, 0, "0.0004ms is 0.400 us, rounded to 0 (100.0 % less)"},
      {incrementtime, "120ms", 0, 120000, ""},
      // 40 x 0.03 mm = 1.2 mm an increment, at 35.56 mm/s (tempo 70):
      // 1.2 / 35.56 s = 33745.78 us.
      {incrementtime, "35.56mm/s", 40, 33746, ""},
      // 1 x 0.03 mm at 1000 mm/s: 30 us; at 7000 mm/s 4.29 us, 4 is 6.7 % less.
      {incrementtime, "1000mm/s", 1, 30, ""},
      {incrementtime, "7000mm/s", 1, 4,
       "7000mm/s is 4.286 us an increment, rounded to 4 "
       "(6.7 % less)"},
      // Tempo N is N x 0.508 mm/s: tempo 70 is 35.56 mm/s, as above; tempo
      // 70.5, 35.814 mm/s: 1.2 / 35.814 s = 33506.45 us.
      {incrementtime, "tempo70", 40, 33746, ""},
      {incrementtime, "tempo 70", 40, 33746, ""},
      {incrementtime, "tempo70.5", 40, 33506, ""},
      // Inches, 25.4 mm: 1 / 0.0282 x 25.4 = 900.71 steps; 0.111 in, 2.8194
      // mm, 99.98 steps; 0.04 in of roll, 1.016 mm, 33.87 roller steps.
      {baseline, "1in", 0, 901, ""},
      {holedistance, "0.111 in", 0, 100, ""},
      {rollersteps, "0.04in", 0, 34, ""},
      {carriagelimit, "0.001in", 0, 1,
       "0.001in is 0.901 carriage steps, rounded to 1 (11.0 % more)"},
      // Past every field: held at 2^40.
      {baseline, "9999999999999mm", 0, int64_t{1} << 40, ""},
      {punchtime, "99999999999999999999", 0, int64_t{1} << 40, ""},
  };
  for (const auto &c : cases) {
    // A hole's distance is described in holefields rather than reached through settingat, so its
    // offset serves here as a marker that picks the other table.
    const setting &s =
        c.offset == holedistance ? holefields[distancefield] : settingat(c.offset);
    typedvalue v;
    std::string why, note;
    // A failed ASSERT leaves the whole test, so later rows are not run; going on would convert a
    // value that was never read.
    ASSERT_TRUE(readtyped(c.text, kindof(s), s.key, &v, &why)) << c.text << ": " << why;
    // No row expects -1, so a conversion that reports success without storing a result fails the
    // comparison below.
    int64_t value = -1;
    ASSERT_TRUE(
        convertvalue(v, kindof(s), sizes, "roll.mm", c.rollersteps, &value, &note, &why))
        << c.text << ": " << why;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(note, c.note) << c.text;
  }
}

// Refusals come from either stage. The first table holds texts that readtyped must turn down by
// themselves; the second holds texts that read well but cannot be converted with the sizes or
// roller steps supplied.
TEST(Units, WrongUnitsAndUnknownSizesAreRefused) {
  // Units are matched by case and by kind: "MM" is unknown, and "ms" is unknown for a position
  // though valid for a time. A plain whole number such as the port takes no unit, so "2us" is a
  // bad number there, not an unknown unit. The tempo word must come before its number.
  struct {
    int offset;
    const char *text;
    const char *why;
  } badtext[] = {
      {punchtime, "2min",
       "punchtime \"2min\": unknown unit \"min\" (us, ms or s; none is us)"},
      {incrementtime, "2mm",
       "incrementtime \"2mm\": unknown unit \"mm\" (us, ms, s, mm/s or tempoN; none is "
       "us)"},
      {baseline, "6ms",
       "baseline \"6ms\": unknown unit \"ms\" (steps, mm or in; none is steps)"},
      {baseline, "6MM",
       "baseline \"6MM\": unknown unit \"MM\" (steps, mm or in; none is steps)"},
      {incrementtime, "70tempo",
       "incrementtime \"70tempo\": unknown unit \"tempo\" (us, ms, s, mm/s or tempoN; "
       "none is us)"},
      {incrementtime, "70tempoN",
       "incrementtime \"70tempoN\": unknown unit \"tempoN\" (us, ms, s, mm/s or "
       "tempoN; none is us)"},
      {incrementtime, "tempo", "bad number \"tempo\" for incrementtime"},
      {incrementtime, "tempo70mm/s", "bad number \"tempo70mm/s\" for incrementtime"},
      {punchtime, "tempo70", "bad number \"tempo70\" for punchtime"},
      {lptindex, "1.5", "bad number \"1.5\" for port"},
      {lptindex, "2us", "bad number \"2us\" for port"},
      {baseline, "mm", "bad number \"mm\" for baseline"},
      {baseline, "1-2", "bad number \"1-2\" for baseline"},
      {punchtime, "1.0000000001ms", "punchtime \"1.0000000001ms\": more than 9 decimals"},
  };
  for (const auto &c : badtext) {
    const setting &s = settingat(c.offset);
    typedvalue v;
    std::string why;
    EXPECT_FALSE(readtyped(c.text, kindof(s), s.key, &v, &why)) << c.text;
    EXPECT_EQ(why, c.why);
  }
  // One set of sizes knows neither step and the other knows just the roller step. With the roller
  // step known, the speed rows that use it can be refused only for their speed or their roller
  // steps, not for a missing size.
  machinesizes none, roller;
  roller.roller = 30000000;
  struct {
    int offset;
    const char *text;
    // Held by reference, so the two sizes objects must be declared before the table and outlive
    // it.
    const machinesizes &sizes;
    int64_t rollersteps;
    const char *why;
  } badvalue[] = {
      {baseline, "6mm", none, 0,
       "6mm needs carriagemm, the millimetres of a carriage step, which m.mm does not "
       "give (rollini calibrate --carriage STEPS,MM, or --mm C,R for one run)"},
      {rollersteps, "2mm", none, 0,
       "2mm needs rollermm, the millimetres of a roller step, which m.mm does not give "
       "(rollini calibrate --roller STEPS,MM, or --mm C,R for one run)"},
      {incrementtime, "35mm/s", none, 40,
       "35mm/s needs rollermm, the millimetres of a roller step, which m.mm does not "
       "give (rollini calibrate --roller STEPS,MM, or --mm C,R for one run)"},
      {incrementtime, "0mm/s", roller, 40, "0mm/s: a paper speed must be above 0"},
      {incrementtime, "-5mm/s", roller, 40, "-5mm/s: a paper speed must be above 0"},
      {incrementtime, "35mm/s", roller, 0,
       "35mm/s needs rollersteps of at least 1, not 0"},
      {incrementtime, "tempo70", none, 40,
       "tempo70 needs rollermm, the millimetres of a roller step, which m.mm does not "
       "give (rollini calibrate --roller STEPS,MM, or --mm C,R for one run)"},
      {incrementtime, "tempo0", roller, 40, "tempo0: a paper speed must be above 0"},
      {incrementtime, "tempo-70", roller, 40, "tempo-70: a paper speed must be above 0"},
      {baseline, "1in", none, 0,
       "1in needs carriagemm, the millimetres of a carriage step, which m.mm does not "
       "give (rollini calibrate --carriage STEPS,MM, or --mm C,R for one run)"},
  };
  for (const auto &c : badvalue) {
    const setting &s = settingat(c.offset);
    typedvalue v;
    std::string why, note;
    int64_t value;
    // Reading has to succeed, even for "tempo-70" and "0mm/s", so that the refusal checked next is
    // known to come from convertvalue.
    ASSERT_TRUE(readtyped(c.text, kindof(s), s.key, &v, &why)) << c.text;
    EXPECT_FALSE(
        convertvalue(v, kindof(s), c.sizes, "m.mm", c.rollersteps, &value, &note, &why))
        << c.text;
    // These messages open with the value as typed and leave out the setting's key, which the
    // caller puts in front.
    EXPECT_EQ(why, c.why);
  }
}

// Inches as millimetres, exactly, for the readers of millimetres.
TEST(Units, InchesAsMillimetres) {
  // Nine decimals of an inch are accepted even though the result then needs ten decimals of a
  // millimetre: 0.000000001 x 25.4 = 0.0000000254, so the text is not cut to whole picometres.
  const struct {
    const char *text;
    const char *mm;  // nullptr: not inches
  } cases[] = {
      {"1in", "25.4"},
      {"0.0625in", "1.5875"},
      {"1 in", "25.4"},
      {"11.25in", "285.75"},
      {".5in", "12.7"},
      {"10in", "254"},
      {"0.000000001in", "0.0000000254"},
      {"in", nullptr},
      {"1.2", nullptr},
      {"1.2mm", nullptr},
      {"-1in", nullptr},
      {"1.2.3in", nullptr},
      {"1inch", nullptr},
      {"0.0000000001in", nullptr},
  };
  for (const auto &c : cases) {
    // The starting text shows that a refused input leaves the output string untouched.
    std::string mm = "kept";
    EXPECT_EQ(inchesasmm(c.text, &mm), c.mm != nullptr) << c.text;
    EXPECT_EQ(mm, c.mm != nullptr ? c.mm : "kept") << c.text;
  }
  // Each of the two numbers carries its own unit: 0.001 in is 0.0254 mm, or 25400000 picometres,
  // beside a plain 0.04 mm.
  planscale s;
  ASSERT_TRUE(planparsemm("0.001in,0.04", &s));
  EXPECT_EQ(s.carriage, 25400000u);
  EXPECT_EQ(s.roller, 40000000u);
}

TEST(Units, LengthsAndSpeedsAsShown) {
  EXPECT_EQ(steplength(400, 28200000, 2), "11.28");
  EXPECT_EQ(steplength(-400, 28200000, 2), "-11.28");
  // -0.001 mm rounds to zero at two decimals and must then lose its minus sign.
  EXPECT_EQ(steplength(-1, 1000000, 2), "0.00");
  // The product, about 2.1 x 10^21 picometres, is beyond 64 bits, so it has to be worked out in a
  // wider type.
  EXPECT_EQ(steplength(2147483647, 1000000000000, 2), "2147483647000.00");
  // 40 x 0.03 mm in 33746 us: 35.5598 mm/s, tempo 70.0 (35.56 mm/s).
  EXPECT_EQ(speedmmps(40, 30000000, 33746), "35.56");
  EXPECT_EQ(speedtempo(40, 30000000, 33746), "70.0");
  EXPECT_EQ(speedmmps(40, 30000000, 120000), "10.00");
  // 1.2 mm in 0.12 s is 10 mm/s, and 10 / 0.508 = 19.685, shown as 19.7.
  EXPECT_EQ(speedtempo(40, 30000000, 120000), "19.7");
  EXPECT_EQ(percentoff(1, 3), "33.3 %");
}

}  // namespace
