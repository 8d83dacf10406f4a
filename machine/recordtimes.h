// The two step times of a setup record (roll.ini), its "Carriage Step Time
// (us)" and "Roller Step Time (us)", in timer ticks for the machine's steps
// (the motor test's --record FILE, a song's run), the motors' ramps from its
// sizes file, and a step time in words.
#ifndef MACHINE_RECORDTIMES_H_
#define MACHINE_RECORDTIMES_H_

#include <cstdint>
#include <string>

#include "sizes.h"

// A motor's speed ramp for the moves (move.h, ramp.h): the step time it
// starts and stops at, in ticks, and its acceleration, in steps/s^2. A
// start no longer than a move's step time, or no acceleration, is no ramp:
// every step at the move's step time.
struct moveramp {
  int32_t start = 0;
  double accel = 0;
};

struct recordtimes {
  int32_t carriageus, rollerus;        // as in the record
  int32_t carriageticks, rollerticks;  // in timer ticks, rounded to the nearest
};

// Microseconds in timer ticks, rounded to the nearest (a half up).
int64_t ustoticks(int64_t us);

// A step time as the programs print it: "2386 ticks (1999.7 us)".
std::string ticksandus(int32_t ticks);

// An acceleration in steps/s^2 as the programs print it: "1000 steps/s^2",
// whole from 10 up, else with two decimals.
std::string accelsaid(double accel);

// Whether m ramps a move at a step time of top ticks.
inline bool rampsat(const moveramp &m, int32_t top) {
  return m.start > top && m.accel > 0;
}

// A motor's ramp m (the roller's when roller) in words: "from 3580 ticks
// (3000.4 us) a step at 28.2 mm/s^2 (1000 steps/s^2)", the acceleration as
// the sizes s give it ("at 1000 steps/s^2" when in steps/s^2).
std::string rampsaid(const moveramp &m, const machinesizes &s, bool roller);

// Reads the record at path. False with why (one line, without the program's
// name) when it cannot be read, is not a record, or holds a step time the
// editor would not accept (1 to 1,000,000,000 us, which in ticks is always
// within what a typed answer can hold).
bool readrecordtimes(const char *path, recordtimes *t, std::string *why);

// The same, with the record's 670 bytes also in rec.
bool readrecordbytes(const char *path, unsigned char *rec, recordtimes *t,
                     std::string *why);

// The motors' ramps from the sizes file beside the record at path (the
// file the record's name leads to), and the sizes as read into sizes.
// False with why (one line, naming the file) when the file cannot be read
// or is no sizes file.
bool readrecordramps(const char *path, moveramp *carriage, moveramp *roller,
                     machinesizes *sizes, std::string *why);

// A motor's ramp as the moves take it: the sizes' start in ticks, its
// acceleration in steps/s^2 (the roller's when roller).
moveramp moverampof(const machinesizes &s, bool roller);

// The setting at offset (one of the ten settings') in the record rec, read
// from the file name, as shown: false with why, in the words of
// readrecordtimes, when the editor would not accept it.
bool recordsetting(const unsigned char *rec, const std::string &name, int offset,
                   int32_t *value, std::string *why);

#endif  // MACHINE_RECORDTIMES_H_
