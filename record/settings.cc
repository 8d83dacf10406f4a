/*
 * Holds the tables that describe the record's fields and the functions that read and write a field
 * through its row. A row gives place, width and bias; fieldaddress turns it and a hole number into
 * a byte position, from which shownvalue and setshown convert between the stored and the shown
 * value. Shown values are 64 bits wide, so adding a bias to a stored long cannot overflow.
 */
#include "settings.h"

#include "record.h"

namespace {

// The text and the number must be changed together; the settings test compares them.
const char longrange[] = "1 to 1,000,000,000";
const int32_t longmax = 1000000000;

}  // namespace

// clang-format off
const setting settings[settingcount] = {
    // key, label, prompt,
    //   offset, width, bias, min, max, range, initial
    {"port", "LPT Port", "LPT Port [%d] : ",
     lptindex, 1, 1, 1, 4, "1 to 4", 1},
    {"channel", "MIDI Channel", "MIDI Channel [%d] : ",
     midichannel, 1, 1, 1, 16, "1 to 16", 1},
    {"baseline", "Baseline Relative to Edge (steps)",
     "Baseline Relative to Edge (steps)",
     baseline, longsize, 0, 1, longmax, longrange, 240},
    {"carriagelimit", "Carriage Movement Limit (steps)",
     "Carriage Movement Limit (steps)",
     carriagelimit, longsize, 0, 1, longmax, longrange, 9500},
    {"carriagesteptime", "Carriage Step Time (us)",
     "Carriage Step Time (us)",
     carriagesteptime, longsize, 0, 1, longmax, longrange, 2000},
    {"rollersteps", "Roller Steps Per Increment (steps)",
     "Roller Steps Per Increment (steps)",
     rollersteps, longsize, 0, 1, longmax, longrange, 40},
    {"rollersteptime", "Roller Step Time (us)",
     "Roller Step Time (us)",
     rollersteptime, longsize, 0, 1, longmax, longrange, 3000},
    {"incrementtime", "Time Value of Roller Increment (us)",
     "Time Value of Roller Increment (us)",
     incrementtime, longsize, 0, 1, longmax, longrange, 120000},
    {"punchtime", "Punch Time (us)",
     "Punch Time (us)",
     punchtime, longsize, 0, 1, longmax, longrange, 15000},
    {"count", "Number of Notes", "Number of Notes [%d] : ",
     notecount, 1, 0, 1, 128, "1 to 128", 88},
};

// notefield and distancefield index this table, so the rows must keep their order.
const setting holefields[holefieldcount] = {
    {"note", "MIDI note", "Hole #%d MIDI note [%d]: ",
     holenote, 1, 0, 0, 127, "0 to 127", 0},
    {"distance", "Distance from edge (steps)",
     "  Distance from edge (steps)",
     holedistance, longsize, 0, 1, longmax, longrange, 0},
};
// clang-format on

const setting &settingat(int offset) {
  for (const setting &s : settings) {
    if (s.offset == offset) {
      return s;
    }
  }
  return settings[0];  // every offset asked for is in the table
}

// Holes count from 1: the distance of hole 3 lies two widths, 8 bytes, after that of hole 1.
int fieldaddress(const setting &s, int hole) {
  return hole == 0 ? s.offset : s.offset + s.width * (hole - 1);
}

int64_t shownvalue(const setting &s, int hole, const unsigned char *rec) {
  int at = fieldaddress(s, hole);
  int64_t stored = s.width == 1 ? rec[at] : longat(rec, at);
  return stored + s.bias;
}

// MIDI channel 16 is stored as 15. The casts do not check: a shown 257 there would be stored as 0,
// so callers must keep within the storable range.
void setshown(const setting &s, int hole, int64_t shown, unsigned char *rec) {
  int at = fieldaddress(s, hole);
  int64_t stored = shown - s.bias;
  if (s.width == 1) {
    rec[at] = static_cast<unsigned char>(stored);
  } else {
    setlong(rec, at, static_cast<int32_t>(stored));
  }
}

// The channel's byte can show 1 to 256, far more than the 1 to 16 the editor accepts.
int64_t storablemin(const setting &s) {
  return (s.width == 1 ? 0 : INT32_MIN) + int64_t{s.bias};
}

int64_t storablemax(const setting &s) {
  return (s.width == 1 ? 255 : INT32_MAX) + int64_t{s.bias};
}
