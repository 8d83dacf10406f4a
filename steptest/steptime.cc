#include "steptime.h"

#include "check.h"
#include "console.h"
#include "hardware.h"
#include "recordtimes.h"

static bool isspacechar(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int32_t readsteptime() {
  int c = consolegetc();
  while (isspacechar(c)) {
    c = consolegetc();
  }
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = consolegetc();
  }
  if (c < '0' || c > '9') {
    if (c >= 0) {
      consoleungetc(c);
    }
    return 0;
  }
  const int64_t limit = negative ? int64_t{INT32_MAX} + 1 : INT32_MAX;
  int64_t value = 0;
  while (c >= '0' && c <= '9') {
    value = value * 10 + (c - '0');
    if (value > limit) {
      value = limit;  // clamp; the remaining digits are still taken
    }
    c = consolegetc();
  }
  if (c >= 0) {
    consoleungetc(c);
  }
  return static_cast<int32_t>(negative ? -value : value);
}

std::string steptimeslip(const char *what, int32_t ticks) {
  if (ticks < 1 || tickstons(ticks) >= checkstepleastus * 1000) {
    return std::string();
  }
  std::string out = std::string(what) + ", " + ticksandus(ticks) + ", is under " +
                    std::to_string(checkstepleastus) +
                    " us, over 20000 steps a second: milliseconds typed as ticks?";
  int64_t ms = ustoticks(int64_t{ticks} * 1000);
  if (ms <= INT32_MAX) {
    out += " (" + std::to_string(ticks) + " ms is " + std::to_string(ms) + " ticks)";
  }
  return out;
}
