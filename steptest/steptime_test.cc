// Reading the two step times, and what is left unread after them.
#include "steptime.h"

#include <gtest/gtest.h>

#include <string>

#include "console-script.h"
#include "console.h"

namespace {

struct steptimecase {
  const char *input;
  int32_t first, second;
  const char *rest;  // unread input after the second question
};

const steptimecase steptimecases[] = {
    {"1000\n3000\n", 1000, 3000, "\n"},
    {"\n\n  \t1000\n\n\n 3000 junk\n", 1000, 3000, " junk\n"},
    {"1000 3000\n", 1000, 3000, "\n"},
    {"+42\n-17\n", 42, -17, "\n"},
    {"12abc\n5\n", 12, 0, "abc\n5\n"},  // the second fails on 'a'
    {"x\n5\n", 0, 0, "x\n5\n"},         // both fail on 'x'
    {"-x\n", 0, 0, "x\n"},              // the sign is dropped
    {"-\n5\n", 0, 5, "\n"},             // a line end is skipped
    {"+\n-\n", 0, 0, "\n"},
    {"", 0, 0, ""},
    {"7", 7, 0, ""},
    {"2147483647\n-2147483648\n", INT32_MAX, INT32_MIN, "\n"},
    {"2147483648\n-2147483649\n", INT32_MAX, INT32_MIN, "\n"},
    {"4294967296\n-99999999999999999999999\n", INT32_MAX, INT32_MIN, "\n"},
    {"0004294967297x", INT32_MAX, 0, "x"},
};

TEST(StepTime, Table) {
  for (const steptimecase &c : steptimecases) {
    SCOPED_TRACE(c.input);
    scriptreset();
    script.input = c.input;
    EXPECT_EQ(readsteptime(), c.first);
    EXPECT_EQ(readsteptime(), c.second);
    std::string rest;
    for (int ch = consolegetc(); ch >= 0; ch = consolegetc()) {
      rest += static_cast<char>(ch);
    }
    EXPECT_EQ(rest, c.rest);
  }
}

}  // namespace
