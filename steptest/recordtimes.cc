#include "recordtimes.h"

#include <cerrno>

#include "hardware.h"
#include "record.h"
#include "recordfile.h"
#include "settings.h"

int64_t ustoticks(int64_t us) {
  return (us * timerhz + 500000) / 1000000;
}

bool readrecordtimes(const char *path, recordtimes *t, std::string *why) {
  unsigned char rec[recordsize];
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
    const setting &s = settingat(time.offset);
    int64_t us = shownvalue(s, 0, rec);
    if (!editoraccepts(s, us)) {
      *why = name + ": its " + s.label + ", " + std::to_string(us) + ", is outside " +
             s.range + " (rollsetup sets it)";
      return false;
    }
    *time.us = static_cast<int32_t>(us);
    *time.ticks = static_cast<int32_t>(ustoticks(us));
  }
  return true;
}
