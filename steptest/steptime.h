// Reading a step time as a signed 32-bit decimal number, and what the
// motor test says of one that is most likely a slip of units.
#ifndef STEPTEST_STEPTIME_H_
#define STEPTEST_STEPTIME_H_

#include <cstdint>
#include <string>

// Skips white space (empty lines too), takes an optional sign and decimal
// digits, and leaves the first character after them unread. If no digit
// follows, returns 0: a sign that was read is dropped and the character that
// is not a digit stays the next input. Digits beyond the 32-bit range are
// clamped to INT32_MIN or INT32_MAX.
int32_t readsteptime();

// What the motor test says of a step time of ticks that rollini check would
// call a likely slip of units in the record (under 50 us), what naming it:
// "the carriage step time, 2 ticks (1.7 us), is under 50 us, over 20000
// steps a second: milliseconds typed as ticks? (2 ms is 2386 ticks)".
// Empty for one that is none (and for one below 1 tick).
std::string steptimeslip(const char *what, int32_t ticks);

#endif  // STEPTEST_STEPTIME_H_
