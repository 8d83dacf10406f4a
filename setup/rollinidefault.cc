#include "rollinidefault.h"

#include <cstring>

#include "record.h"
#include "settings.h"

void defaultrecord(unsigned char *rec) {
  memset(rec, 0, recordsize);
  for (const setting &s : settings) {
    setshown(s, 0, s.initial, rec);
  }
  for (int k = 1; k <= holesinuse(rec); k++) {
    setshown(holefields[notefield], k, 20 + k, rec);
    setshown(holefields[distancefield], k, 300 + 100 * k, rec);
  }
}
