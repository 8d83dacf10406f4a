#include "cmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::vector<cmdoption> table = {{"--transpose", takesvalue},
                                      {"--channel", takesvalue},
                                      {"--fold", takesnothing},
                                      {"--latency", takesnumber}};

// The words parsed, written back as one string: "help" when -h or --help
// came, then the options as "name=value" (or just the name when given
// without a value), each after a space, then "|" and the operands; or the
// error.
std::string parsed(std::vector<const char *> words) {
  cmdline line;
  std::string error;
  if (!parsecmdline(static_cast<int>(words.size()), const_cast<char **>(words.data()),
                    table, &line, &error)) {
    return "error: " + error;
  }
  std::string out = line.help ? "help" : "";
  for (const cmdgiven &g : line.options) {
    out += std::string(" ") + table[g.option].name + (g.hasvalue ? "=" + g.value : "");
  }
  out += " |";
  for (const std::string &a : line.operands) {
    out += " " + a;
  }
  return out;
}

TEST(Cmdline, Words) {
  const struct {
    std::vector<const char *> words;
    const char *want;
  } cases[] = {
      {{"song.mid", "--transpose", "-12"}, " --transpose=-12 | song.mid"},
      {{"--transpose=-12", "song.mid", "roll.ini"},
       " --transpose=-12 | song.mid roll.ini"},
      {{"--channel=", "-"}, " --channel= | -"},
      {{"--channel", "3", "--channel=4"}, " --channel=3 --channel=4 |"},
      {{"-h", "--", "--help", "-"}, "help | --help -"},
      {{"x", "--help"}, "help | x"},
      {{"--transpose=1=2"}, " --transpose=1=2 |"},
      {{"--fold", "--fold"}, " --fold --fold |"},
      {{""}, " | "},
      // A number that may be left out takes the next word only when that is
      // a number.
      {{"--latency", "30", "x"}, " --latency=30 | x"},
      {{"--latency", "x"}, " --latency | x"},
      {{"--latency", "-5"}, "error: unknown option '-5'"},
      {{"--latency=abc"}, " --latency=abc |"},
      {{"--latency"}, " --latency |"},
      {{"--loud"}, "error: unknown option '--loud'"},
      {{"--loud=3"}, "error: unknown option '--loud'"},
      {{"-x"}, "error: unknown option '-x'"},
      {{"-5"}, "error: unknown option '-5'"},
      {{"--trans", "3"}, "error: unknown option '--trans'"},
      {{"--help=yes"}, "error: option '--help' takes no value"},
      {{"--fold=1"}, "error: option '--fold' takes no value"},
      {{"a", "--channel"}, "error: option '--channel' needs a value"},
      {{"--help", "--loud"}, "error: unknown option '--loud'"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(parsed(c.words), c.want) << c.words.size() << " words: " << c.words[0];
  }
}

TEST(Cmdline, LastValueCounts) {
  const char *words[] = {"--channel", "3", "x", "--channel=4"};
  cmdline line;
  std::string error;
  ASSERT_TRUE(parsecmdline(4, const_cast<char **>(words), table, &line, &error));
  ASSERT_NE(cmdvalue(line, 1), nullptr);
  EXPECT_EQ(*cmdvalue(line, 1), "4");
  EXPECT_EQ(cmdvalue(line, 0), nullptr);
  EXPECT_TRUE(cmdhas(line, 1));
  EXPECT_FALSE(cmdhas(line, 2));
}

TEST(Cmdline, Numbers) {
  const struct {
    const char *text;
    bool ok;
    int64_t value;
  } cases[] = {
      {"0", true, 0},
      {"-24", true, -24},
      {"+24", true, 24},
      {"25", false, 0},
      {"-25", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"1.5", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"0x10", false, 0},
      {"007", true, 7},
      {"999999999999999999", false, 0},
      {"9999999999999999999", false, 0},
  };
  for (const auto &c : cases) {
    int64_t v = 99;
    EXPECT_EQ(cmdnumber(c.text, -24, 24, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : 99) << c.text;
  }
  // The ends of the widest ranges, whatever their number of digits (a range
  // up to 10^18 took 18 digits at most, and so refused its own end).
  const struct {
    const char *text;
    int64_t lo, hi;
    bool ok;
    int64_t value;
  } ends[] = {
      {"999999999999999999", 0, INT64_MAX, true, 999999999999999999},
      {"1000000000000000000", 0, 1000000000000000000, true, 1000000000000000000},
      {"1000000000000000001", 0, 1000000000000000000, false, 0},
      {"0001000000000000000000", 0, 1000000000000000000, true, 1000000000000000000},
      {"9223372036854775807", 0, INT64_MAX, true, INT64_MAX},
      {"9223372036854775808", 0, INT64_MAX, false, 0},
      {"-9223372036854775808", INT64_MIN, 0, true, INT64_MIN},
      {"-9223372036854775809", INT64_MIN, 0, false, 0},
      {"99999999999999999999999999", INT64_MIN, INT64_MAX, false, 0},
  };
  for (const auto &c : ends) {
    int64_t v = 99;
    EXPECT_EQ(cmdnumber(c.text, c.lo, c.hi, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : 99) << c.text;
  }
}

// An option's lines of the help: its help from column 20, or from the
// next line after a long name and value; a further line at column 20 too.
TEST(Cmdline, HelpLines) {
  std::vector<cmdoption> rows = {
      {"--fold", takesnothing, nullptr, "folds"},
      {"--from", takesvalue, "INCREMENT", "starts there"},
      {"--travel", takesnumber, "[ROUNDS]", "out and back,\nROUNDS times"},
      {"--latency", takesnumber, "[SECONDS]", "times the waits"},
      {"--quiet", takesnothing},
  };
  EXPECT_EQ(cmdhelpof(rows),
            "  --fold            folds\n"
            "  --from INCREMENT  starts there\n"
            "  --travel [ROUNDS] out and back,\n"
            "                    ROUNDS times\n"
            "  --latency [SECONDS]\n"
            "                    times the waits\n");
}

}  // namespace
