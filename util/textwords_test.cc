#include "textwords.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A file name in a command printed for the user to type: one word, and
// never an option.
TEST(TextWords, ShellWords) {
  const struct {
    const char *name, *word;
  } cases[] = {
      {"roll.ini", "roll.ini"},
      {"machine2/roll-A_1.ini", "machine2/roll-A_1.ini"},
      {"-x.ini", "./-x.ini"},
      {"--record", "./--record"},
      {"my roll.ini", "'my roll.ini'"},
      {"-my roll.ini", "'./-my roll.ini'"},
      {"it's.ini", "'it'\\''s.ini'"},
      {"", "''"},
      {"$HOME", "'$HOME'"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(shellword(c.name), c.word) << c.name;
  }
}

TEST(TextWords, Counts) {
  EXPECT_EQ(plural(0, "punch", "punches"), "0 punches");
  EXPECT_EQ(plural(1, "punch", "punches"), "1 punch");
  EXPECT_EQ(plural(2, "punch", "punches"), "2 punches");
  widenumber big = widenumber(UINT64_MAX) * 1000;
  EXPECT_EQ(number(big), "18446744073709551615000");
  EXPECT_EQ(number(0), "0");
}

}  // namespace
