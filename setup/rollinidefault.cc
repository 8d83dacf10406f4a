#include "rollinidefault.h"

#include <cstring>

#include "record.h"

void defaultrecord(unsigned char *rec) {
  memset(rec, 0, recordsize);
  rec[lptindex] = 0;     // LPT1
  rec[midichannel] = 0;  // channel 1
  const int32_t longs[longsettingcount] = {240, 9500, 2000, 40, 3000, 120000, 15000};
  for (int i = 0; i < longsettingcount; i++) {
    setlong(rec, longsettings[i].address, longs[i]);
  }
  const int count = 88;
  rec[notecount] = count;
  for (int k = 1; k <= count; k++) {
    rec[holenoteat(k)] = static_cast<unsigned char>(20 + k);
    setlong(rec, holedistanceat(k), 300 + 100 * k);
  }
}
