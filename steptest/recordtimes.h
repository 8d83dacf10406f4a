// The two step times of a setup record (roll.ini), its "Carriage Step Time
// (us)" and "Roller Step Time (us)", for the motor test and the latency test
// (--record FILE).
#ifndef STEPTEST_RECORDTIMES_H_
#define STEPTEST_RECORDTIMES_H_

#include <cstdint>
#include <string>

struct recordtimes {
  int32_t carriageus, rollerus;        // as in the record
  int32_t carriageticks, rollerticks;  // in timer ticks, rounded to the nearest
};

// Microseconds in timer ticks, rounded to the nearest (a half up).
int64_t ustoticks(int64_t us);

// Reads the record at path. False with why (one line, without the program's
// name) when it cannot be read, is not a record, or holds a step time the
// editor would not accept (1 to 1,000,000,000 us, which in ticks is always
// within what a typed answer can hold).
bool readrecordtimes(const char *path, recordtimes *t, std::string *why);

#endif  // STEPTEST_RECORDTIMES_H_
