#include "recordtimes.h"

#include <cerrno>

#include "hardware.h"
#include "record.h"
#include "recordfile.h"
#include "settings.h"

int64_t ustoticks(int64_t us) {
  return (us * timerhz + 500000) / 1000000;
}

std::string ticksandus(int32_t ticks) {
  int64_t tenths = (int64_t{ticks} * 10000000 + timerhz / 2) / timerhz;
  return std::to_string(ticks) + (ticks == 1 ? " tick (" : " ticks (") +
         std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " us)";
}

bool recordsetting(const unsigned char *rec, const std::string &name, int offset,
                   int32_t *value, std::string *why) {
  const setting &s = settingat(offset);
  int64_t shown = shownvalue(s, 0, rec);
  if (!editoraccepts(s, shown)) {
    *why = name + ": its " + s.label + ", " + std::to_string(shown) + ", is outside " +
           s.range + " (rollsetup sets it)";
    return false;
  }
  *value = static_cast<int32_t>(shown);
  return true;
}

bool readrecordbytes(const char *path, unsigned char *rec, recordtimes *t,
                     std::string *why) {
  std::string name = path;
  switch (loadrecord(path, rec)) {
    case loadok:
      break;
    case loadunreadable:
      *why = "cannot read the record " + name + ": " + unreadablewhy(path, errno);
      return false;
    case loadshort:
    case loadlong:
      *why = name + " is not a setup record: it is not " + std::to_string(recordsize) +
             " bytes long";
      return false;
  }
  struct {
    int offset;
    int32_t *us, *ticks;
  } times[] = {{carriagesteptime, &t->carriageus, &t->carriageticks},
               {rollersteptime, &t->rollerus, &t->rollerticks}};
  for (const auto &time : times) {
    if (!recordsetting(rec, name, time.offset, time.us, why)) {
      return false;
    }
    *time.ticks = static_cast<int32_t>(ustoticks(*time.us));
  }
  return true;
}

bool readrecordtimes(const char *path, recordtimes *t, std::string *why) {
  unsigned char rec[recordsize];
  return readrecordbytes(path, rec, t, why);
}
