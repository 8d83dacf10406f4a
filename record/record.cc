/*
 * Reads and writes the record's longs by shifts, whatever the host's byte order, and caps its hole
 * count.
 */
#include "record.h"

unsigned char inibyte[recordsize];

int holesinuse(const unsigned char *rec) {
  return rec[notecount] < holecount ? rec[notecount] : holecount;
}

int32_t longat(const unsigned char *rec, int address) {
  uint32_t v = 0;
  for (int i = 0; i < longsize; i++) {
    int at = address + i;
    // A byte past the end still shifts v, so the earlier ones keep their weight.
    v = v << 8 | (at < recordsize ? rec[at] : 0u);
  }
  return static_cast<int32_t>(v);
}

void setlong(unsigned char *rec, int address, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < longsize; i++) {
    int at = address + i;
    if (at < recordsize) {
      // Shifts run 24, 16, 8, 0.
      rec[at] = static_cast<unsigned char>(v >> (8 * (longsize - 1 - i)));
    }
  }
}
