// The two step times of a setup record (roll.ini), its "Carriage Step Time
// (us)" and "Roller Step Time (us)", in timer ticks for the machine's steps
// (the motor test's --record FILE, a song's run), and a step time in words.
#ifndef MACHINE_RECORDTIMES_H_
#define MACHINE_RECORDTIMES_H_

#include <cstdint>
#include <string>

struct recordtimes {
  int32_t carriageus, rollerus;        // as in the record
  int32_t carriageticks, rollerticks;  // in timer ticks, rounded to the nearest
};

// Microseconds in timer ticks, rounded to the nearest (a half up).
int64_t ustoticks(int64_t us);

// A step time as the programs print it: "2386 ticks (1999.7 us)".
std::string ticksandus(int32_t ticks);

// Reads the record at path. False with why (one line, without the program's
// name) when it cannot be read, is not a record, or holds a step time the
// editor would not accept (1 to 1,000,000,000 us, which in ticks is always
// within what a typed answer can hold).
bool readrecordtimes(const char *path, recordtimes *t, std::string *why);

// The same, with the record's 670 bytes also in rec.
bool readrecordbytes(const char *path, unsigned char *rec, recordtimes *t,
                     std::string *why);

// The setting at offset (one of the ten settings') in the record rec, read
// from the file name, as shown: false with why, in the words of
// readrecordtimes, when the editor would not accept it.
bool recordsetting(const unsigned char *rec, const std::string &name, int offset,
                   int32_t *value, std::string *why);

#endif  // MACHINE_RECORDTIMES_H_
