// The record that "rollini new" writes for a new machine, and the built-in
// scales it offers.
#ifndef ROLLINI_NEWRECORD_H_
#define ROLLINI_NEWRECORD_H_

#include <cstdint>
#include <string>
#include <vector>

// A built-in scale: the notes of a machine's holes, hole 1 first, in the
// form --notes takes; and whether the machine holds its notes (a player
// piano), which a new record's sizes file then says (held = yes).
struct scale {
  const char *name;
  const char *notes;
  bool held;
};

// Every built-in scale; the first is that of the default record.
const std::vector<scale> &scales();

// Where hole 1 lies and how far each next hole lies from the one before, in
// carriage steps, unless asked otherwise.
const int32_t defaultfirst = 400, defaultpitch = 100;

// Reads a list of notes, hole 1 first: items parted by commas, each a number
// from 0 to 127, a name from C-1 to G9 ("F#4", "Bb3"; middle C is C4, 60),
// or a run of every note from one to another, "F4..B5". Returns false with
// the fault in error (without a line end) for a bad item, a run that goes
// down, or more notes than the 128 holes of a record.
bool parsenotes(const std::string &list, std::vector<int> *notes, std::string *error);

// Fills rec with a first record: every setting its initial value from the
// settings table; as many holes in use as notes, 1 to 128, hole K playing
// notes[K - 1] at first + (K - 1) pitch steps from the edge; the carriage
// movement limit the last hole's distance plus one pitch. The holes past the
// count are all zero. The caller sees that the distances fit: every one up to
// the limit at most 1,000,000,000, and hole 128's a multiple of 256.
void newrecord(const std::vector<int> &notes, int32_t first, int32_t pitch,
               unsigned char *rec);

// As newrecord, hole K at distances[K - 1] and the carriage movement limit
// at limit: one distance for each note.
void newrecordat(const std::vector<int> &notes, const std::vector<int32_t> &distances,
                 int32_t limit, unsigned char *rec);

// The record that "rollini new" writes when asked nothing, examples/roll.ini:
// the first scale (88 notes, MIDI notes 21 to 108, the keys of a piano) at
// 300 + 100 K steps from the edge, with every setting, the carriage movement
// limit of 9500 included, its initial value.
void defaultrecord(unsigned char *rec);

#endif  // ROLLINI_NEWRECORD_H_
