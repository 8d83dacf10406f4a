// The fields of the setup record as the programs present them: the ten
// settings and the two fields of every hole. The editor's dialogue, "rollini
// show", the text form and "rollini new" all take their keys, labels,
// prompts, ranges and defaults from here.
#ifndef RECORD_SETTINGS_H_
#define RECORD_SETTINGS_H_

#include <cstdint>

struct setting {
  const char *key;     // in the text form; a hole's field adds ".K"
  const char *label;   // in "rollini show"
  const char *prompt;  // the editor's: for a byte, the format of the whole
                       // prompt, taking the shown value (after the hole number
                       // for a hole's note); for a long, the message that
                       // getlong shows before the value
  int offset;          // in the record; a hole's field: that of hole 1
  int width;           // 1 (unsigned byte) or 4 (long)
  int bias;            // added to the stored value to show it
  int32_t min, max;    // what the editor accepts, as shown
  const char *range;   // min to max, as the messages write them
  int32_t initial;     // what "rollini new" writes, as shown; 0 for the holes,
                       // whose values defaultrecord works out hole by hole
};

// The ten settings in record order, which is also the dialogue's.
const int settingcount = 10;
extern const setting settings[settingcount];

// The setting at offset in the record, one of the ten settings' offsets.
const setting &settingat(int offset);

// A hole's MIDI note and its distance from the edge, in the order the
// dialogue asks for them.
const int holefieldcount = 2;
extern const setting holefields[holefieldcount];
const int notefield = 0, distancefield = 1;  // in holefields

// Where s starts in the record: hole is 1 to 128 for a hole's field, 0 for a
// setting.
int fieldaddress(const setting &s, int hole);

// The value at s in rec as shown: the byte or the long plus the bias. Bytes
// of a long past the record count as 0.
int64_t shownvalue(const setting &s, int hole, const unsigned char *rec);

// Stores shown minus the bias at s; bytes of a long past the record are
// dropped. shown must lie in storablemin(s) to storablemax(s).
void setshown(const setting &s, int hole, int64_t shown, unsigned char *rec);

// The shown values the field can hold at all, accepted by the editor or not.
int64_t storablemin(const setting &s);
int64_t storablemax(const setting &s);

inline bool editoraccepts(const setting &s, int64_t shown) {
  return shown >= s.min && shown <= s.max;
}

#endif  // RECORD_SETTINGS_H_
