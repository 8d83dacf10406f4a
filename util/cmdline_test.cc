#include "cmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::vector<cmdoption> table = {
    {"--transpose", true}, {"--channel", true}, {"--help", false}, {"-h", false}};

// The words parsed, written back as one string: operands as they are,
// options as "name=value" (or just the name), each after a space; or the
// error.
std::string parsed(std::vector<const char *> words) {
  cmdline line;
  std::string error;
  if (!parsecmdline(static_cast<int>(words.size()), const_cast<char **>(words.data()),
                    table, &line, &error)) {
    return "error: " + error;
  }
  std::string out;
  size_t o = 0, a = 0;
  // Operands and options keep their own order; print options first.
  for (; o < line.options.size(); o++) {
    const cmdgiven &g = line.options[o];
    out += std::string(" ") + table[g.option].name +
           (table[g.option].takesvalue ? "=" + g.value : "");
  }
  out += " |";
  for (; a < line.operands.size(); a++) {
    out += " " + line.operands[a];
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
      {{"-h", "--", "--help", "-"}, " -h | --help -"},
      {{"--transpose=1=2"}, " --transpose=1=2 |"},
      {{""}, " | "},
      {{"--loud"}, "error: unknown option '--loud'"},
      {{"--loud=3"}, "error: unknown option '--loud'"},
      {{"-x"}, "error: unknown option '-x'"},
      {{"-5"}, "error: unknown option '-5'"},
      {{"--trans", "3"}, "error: unknown option '--trans'"},
      {{"--help=yes"}, "error: option '--help' takes no value"},
      {{"a", "--channel"}, "error: option '--channel' needs a value"},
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

}  // namespace
