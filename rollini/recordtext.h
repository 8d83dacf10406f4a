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
// hole's note also the note's name ("F#4", "Bb3"; middle C is C4, 60). The
// times, positions and roller steps may also be decimal and carry a unit
// (see units.h: "punchtime = 15ms", "distance.3 = 6.5mm"), rounded to the
// field's whole unit. Export writes numbers only.
#ifndef ROLLINI_RECORDTEXT_H_
#define ROLLINI_RECORDTEXT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "settings.h"
#include "sizes.h"
#include "units.h"

struct textfield {
  std::string key;
  const setting *field;
  int hole;  // 1 to 128 for a hole's note or distance, else 0
};

// Every field of the record, in record order: 10 settings, then note and
// distance of holes 1 to 128 in turn.
const std::vector<textfield> &textfields();

// The index in textfields() of the field key names, or -1.
int findtextfield(const std::string &key);

// Whether a field's last byte lies past the record: hole 128's distance, of
// which the record keeps only the upper three bytes.
bool cutshort(const textfield &f);

// Why the field f cannot hold v, which shown names ("note.3 256"): "note.3
// 256 does not fit the record, which holds 0 to 255", or for hole 128's
// distance a value whose lowest byte is not 0; empty when it can.
std::string unheld(const textfield &f, int64_t v, const std::string &shown);

// The whole record as text, every field included, with a comment at the top.
std::string exporttext(const unsigned char *rec);

// One value read from the text.
struct textvalue {
  int field;  // index into textfields()
  int64_t value;
  int line;
  bool pending;  // a speed, which needs the record's roller steps: see resolvetext
  typedvalue typed;
};

// The sizes a text's lengths and speeds are converted with, and the name of
// the file they come from for the message that one is unknown.
struct textunits {
  machinesizes sizes;
  const char *sizesname = "roll.mm";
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
// byte is not 0 (the record keeps only its upper three bytes); with units,
// an unknown unit, or a length whose size units does not know. A value that
// rounding changed by more than 1 % gets a warning. A speed (mm/s) is left
// pending for resolvetext.
bool parsetext(const std::string &text, std::vector<textvalue> *values,
               std::vector<textnote> *notes, const textunits &units = textunits());

// Converts the pending values of a text that parsetext read, now that the
// record rec is loaded: a speed by the roller steps the text sets, else by
// rec's. Errors and warnings as parsetext's, into notes; returns false if
// there is an error.
bool resolvetext(std::vector<textvalue> *values, const unsigned char *rec,
                 std::vector<textnote> *notes, const textunits &units = textunits());

// Stores the values into rec; fields without a value keep their bytes.
void applytext(const std::vector<textvalue> &values, unsigned char *rec);

// Adds a warning to notes for each value the field holds but the editor would
// refuse: for every setting, and for the holes that rec, the record after
// applytext, has in use (1 to its count, at most 128). The editor never shows
// the holes past the count, and the example record keeps them all zero.
void warntext(const std::vector<textvalue> &values, const unsigned char *rec,
              std::vector<textnote> *notes);

#endif  // ROLLINI_RECORDTEXT_H_
