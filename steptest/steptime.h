// Reading a step time as a signed 32-bit decimal number.
#ifndef STEPTEST_STEPTIME_H_
#define STEPTEST_STEPTIME_H_

#include <cstdint>

// Skips white space (empty lines too), takes an optional sign and decimal
// digits, and leaves the first character after them unread. If no digit
// follows, returns 0: a sign that was read is dropped and the character that
// is not a digit stays the next input. Digits beyond the 32-bit range are
// clamped to INT32_MIN or INT32_MAX.
int32_t readsteptime();

#endif  // STEPTEST_STEPTIME_H_
