// The setup record as text: one "key = value" line for each field of the
// record, so that a record can be read, diffed, kept under version control
// and changed from a script.
//
// Keys: those of the ten settings in the settings table, port and channel
// shown plus 1 as the editor shows them (the byte 0 is port 1); then note.K
// and distance.K, the MIDI note and distance from the edge of hole K, for
// every K from 1 to 128 whatever count says.
//
// A line that is empty, holds only blanks or starts with "#" (after blanks)
// is a comment. Blanks around keys, "=" and values do not count; a value is
// a decimal integer with an optional sign and nothing after it, or for a
// hole's note also the note's name ("F#4", "Bb3"; middle C is C4, 60).
// Export writes numbers only.
#ifndef ROLLINI_RECORDTEXT_H_
#define ROLLINI_RECORDTEXT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "settings.h"

struct textfield {
  std::string key;
  const setting *field;
  int hole;  // 1 to 128 for a hole's note or distance, else 0
};

// Every field of the record, in record order: 10 settings, then note and
// distance of holes 1 to 128 in turn.
const std::vector<textfield> &textfields();

// The whole record as text, every field included, with a comment at the top.
std::string exporttext(const unsigned char *rec);

// One value read from the text.
struct textvalue {
  int field;  // index into textfields()
  int64_t value;
  int line;
};

// An error or a warning about one line of the text.
struct textnote {
  int line;
  bool warning;
  std::string text;
};

// Reads text into values, one for each key it sets, and the errors into
// notes, in line order. Returns false if there is any: an unknown key, a key
// set twice, a line that is not "key = value", a value that is not a number
// (nor for a note a name from C-1 to G9),
// a number the field cannot hold, or a distance for hole 128 whose lowest
// byte is not 0 (the record keeps only its upper three bytes).
bool parsetext(const std::string &text, std::vector<textvalue> *values,
               std::vector<textnote> *notes);

// Stores the values into rec; fields without a value keep their bytes.
void applytext(const std::vector<textvalue> &values, unsigned char *rec);

// Adds a warning to notes for each value the field holds but the editor would
// refuse: for every setting, and for the holes that rec, the record after
// applytext, has in use (1 to its count, at most 128). The editor never shows
// the holes past the count, and the example record keeps them all zero.
void warntext(const std::vector<textvalue> &values, const unsigned char *rec,
              std::vector<textnote> *notes);

#endif  // ROLLINI_RECORDTEXT_H_
