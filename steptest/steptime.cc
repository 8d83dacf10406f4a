#include "steptime.h"

#include "console.h"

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
