/*
 * Plays an operator's typing into the prompts and checks both the text printed and the bytes left
 * in the record. The dialogue helper points answers and screen at memory, runs the code under test
 * and hands back its output, so no terminal is needed. The prompts work on the shared record
 * inibyte, and for that reason each case stores its own starting value before it types anything.
 * Parsing is tested directly, reading of lines through the helper, and the two prompt forms on top
 * of both.
 */
#include "prompt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "record.h"
#include "settings.h"

namespace {

// Finds a setting by its key and returns a reference to the table's own entry. An unknown key ends
// the test program, as there is no entry to refer to.
const setting &named(const std::string &key) {
  for (const setting &s : settings) {
    if (key == s.key) {
      return s;
    }
  }
  abort();
}

// Runs f with the given answer text on standard input and returns what it
// printed.
template <typename F>
std::string dialogue(const std::string &typed, F f) {
  // fmemopen wants a buffer it may write to, and this copy has to outlive the stream reading from
  // it.
  std::string in = typed;
  answers = fmemopen(&in[0], in.size(), "r");
  char *buf = nullptr;
  size_t len = 0;
  // The stream allocates buf itself and leaves it to the caller, hence the free below.
  screen = open_memstream(&buf, &len);
  f();
  fclose(answers);
  // buf and len are up to date once the stream is flushed or closed, so this must come before out
  // is built.
  fclose(screen);
  std::string out(buf, len);
  free(buf);
  // Without this, later code would read and print through streams already closed.
  answers = stdin;
  screen = stdout;
  return out;
}

TEST(Parse, NumbersAsFormattedInputReadsThem) {
  struct {
    const char *input;
    int bits;
    parseresult result;
    int32_t z;
  } cases[] = {
      {"12", 16, parsedok, 12},
      {"12abc", 16, parsedok, 12},
      {"   \t7", 16, parsedok, 7},
      {"+4", 16, parsedok, 4},
      {"-1", 16, parsedok, -1},
      {"-0", 16, parsedok, 0},
      {"3 4", 16, parsedok, 3},
      {"abc", 16, parsednone, 99},
      {"-", 16, parsednone, 99},
      {"- 5", 16, parsednone, 99},
      {"   ", 16, parsednone, 99},
      {"32767", 16, parsedok, 32767},
      {"-32768", 16, parsedok, -32768},
      {"32768", 16, parsedoverflow, 99},
      {"-32769", 16, parsedoverflow, 99},
      {"65537", 16, parsedoverflow, 99},
      {"2147483647", 32, parsedok, INT32_MAX},
      {"-2147483648", 32, parsedok, INT32_MIN},
      {"2147483648", 32, parsedoverflow, 99},
      {"4294967297", 32, parsedoverflow, 99},
      {"000000000000000000000000000001", 32, parsedok, 1},
      {"99999999999999999999999999999999999", 32, parsedoverflow, 99},
  };
  for (const auto &c : cases) {
    // 99 stands for "not written": parsenumber may change z on parsedok alone. getbyte and getlong
    // rely on that, as they put the shown value there beforehand to keep it when no number is
    // typed.
    int32_t z = 99;
    EXPECT_EQ(parsenumber(c.input, c.bits, &z), c.result) << c.input;
    EXPECT_EQ(z, c.z) << c.input;
  }
}

// With 79 characters before "\r\n" the carriage return no longer fits and is dropped with the
// excess, so the length must not be cut once more for it.
TEST(ReadAnswer, LineEndsAndLongLines) {
  std::string long100(100, '7');
  struct {
    std::string typed;
    std::string first, second;
  } cases[] = {
      {"12\n34\n", "12", "34"},
      {"12\r\n34\r\n", "12", "34"},
      {"\n\n", "", ""},
      {"a\rb\n\n", "a\rb", ""},
      {long100 + "\n5\n", std::string(79, '7'), "5"},
      {std::string(79, '1') + "\r\n2", std::string(79, '1'), "2"},  // last, no line end
  };
  for (const auto &c : cases) {
    std::string got1, got2;
    // Both reads share one stream, so the second answer shows whether the first took exactly its
    // own line, down to the 21 characters dropped from the line of 100.
    dialogue(c.typed, [&] {
      char input[inputsize];
      int n = readanswer(input);
      // Copying by the returned length checks that length along with the text.
      got1.assign(input, n);
      n = readanswer(input);
      got2.assign(input, n);
    });
    EXPECT_EQ(got1, c.first);
    EXPECT_EQ(got2, c.second);
  }
}

// readanswer calls exit, so it runs in the child process that EXPECT_EXIT starts, and the streams
// of this process stay as they were.
TEST(ReadAnswerDeathTest, EndOfInputEndsTheRun) {
  EXPECT_EXIT(dialogue("",
                       [] {
                         char input[inputsize];
                         readanswer(input);
                       }),
              testing::ExitedWithCode(1), "");
}

// A case for the byte prompts. stored and after are raw bytes of the record, while printed shows
// them with the setting's bias added: port byte 0 appears as 1.
struct Small {
  int stored;
  const char *typed;
  const char *printed;
  int after;
};

// Typing 4 stores 3. A byte of 7 shows as 8, out of range: Enter keeps it, but "junk" counts as
// typing 8 and is refused. 65537 must not wrap to 1 in 16 bits and pass.
TEST(GetByte, PortPrompt) {
  Small cases[] = {
      {0, "\n", "LPT Port [1] : ", 0},
      {0, "4\n", "LPT Port [1] : ", 3},
      {7, "\n", "LPT Port [8] : ", 7},  // out of range in the file, kept
      {2, "0\n5\n\n",
       "LPT Port [3] : Valid range : 1 to 4 inclusive\n"
       "LPT Port [3] : Valid range : 1 to 4 inclusive\nLPT Port [3] : ",
       2},
      {1, "65537\n2\n",
       "LPT Port [2] : Valid range : 1 to 4 inclusive\nLPT Port [2] : ", 1},
      {1, "x\n", "LPT Port [2] : ", 1},  // no number: the shown value
      {7, "junk\n1\n",
       "LPT Port [8] : Valid range : 1 to 4 inclusive\nLPT Port [8] : ", 0},
      {0, "  3rd\n", "LPT Port [1] : ", 2},
  };
  for (const Small &c : cases) {
    inibyte[lptindex] = static_cast<unsigned char>(c.stored);
    std::string out = dialogue(c.typed, [] { getbyte(named("port"), 0); });
    EXPECT_EQ(out, c.printed) << c.typed;
    EXPECT_EQ(inibyte[lptindex], c.after) << c.typed;
  }
}

TEST(GetByte, HolePromptTakesHoleNumberFirst) {
  Small cases[] = {
      {60, "\n", "Hole #5 MIDI note [60]: ", 60},
      {60, "0\n", "Hole #5 MIDI note [60]: ", 0},
      {60, "127\n", "Hole #5 MIDI note [60]: ", 127},
      {60, "-1\n128\n\n",
       "Hole #5 MIDI note [60]: Valid range : 0 to 127 inclusive\n"
       "Hole #5 MIDI note [60]: Valid range : 0 to 127 inclusive\n"
       "Hole #5 MIDI note [60]: ",
       60},
  };
  // Notes have no bias, so the byte and the number shown are the same and 0 is a valid answer.
  for (const Small &c : cases) {
    inibyte[holenoteat(5)] = static_cast<unsigned char>(c.stored);
    std::string out = dialogue(c.typed, [] { getbyte(holefields[notefield], 5); });
    EXPECT_EQ(out, c.printed) << c.typed;
    EXPECT_EQ(inibyte[holenoteat(5)], c.after) << c.typed;
  }
}

TEST(GetLong, RangeAndEncoding) {
  const std::string range = "Valid range : 1 to 1,000,000,000 inclusive\n";
  struct {
    int32_t stored;
    const char *typed;
    std::string printed;
    int32_t after;
  } cases[] = {
      {500, "\n", "Punch Time (us) [500] : ", 500},
      {500, "1\n", "Punch Time (us) [500] : ", 1},
      {500, "1000000000\n", "Punch Time (us) [500] : ", 1000000000},
      {500, "65536 steps\n", "Punch Time (us) [500] : ", 65536},
      {500, "0\n1000000001\n-5\n\n",
       "Punch Time (us) [500] : " + range + "Punch Time (us) [500] : " + range +
           "Punch Time (us) [500] : " + range + "Punch Time (us) [500] : ",
       500},
      {500, "4294967297\n\n",
       "Punch Time (us) [500] : " + range + "Punch Time (us) [500] : ", 500},
      {500, "?\n", "Punch Time (us) [500] : ", 500},
      // -1 in the file: no number means -1, refused; only Enter or a good
      // number ends the prompt.
      {-1, "none\n\n", "Punch Time (us) [-1] : " + range + "Punch Time (us) [-1] : ", -1},
      {-1, "none\n7\n", "Punch Time (us) [-1] : " + range + "Punch Time (us) [-1] : ", 7},
  };
  for (const auto &c : cases) {
    // Each case starts from its own value, since the record keeps what the previous one stored.
    setlong(inibyte, punchtime, c.stored);
    std::string out = dialogue(c.typed, [] { getlong(named("punchtime"), 0); });
    EXPECT_EQ(out, c.printed) << c.typed;
    EXPECT_EQ(longat(inibyte, punchtime), c.after) << c.typed;
  }
  // longat could hide a wrong byte order by undoing it, so the raw bytes are compared: 65536 is
  // 0x00010000, high byte first. Starting from 1 makes sure that the prompt wrote them.
  setlong(inibyte, punchtime, 1);
  dialogue("65536\n", [] { getlong(named("punchtime"), 0); });
  const unsigned char want[] = {0x00, 0x01, 0x00, 0x00};
  EXPECT_EQ(memcmp(inibyte + punchtime, want, 4), 0);
}

}  // namespace
