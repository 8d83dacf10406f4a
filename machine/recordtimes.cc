/*
 * Turns a setup record's two step times, and the starting step times of the ramps in a sizes file,
 * into timer ticks, and words them for messages. Both of the record's step times pass the editor's
 * range check before conversion. Record and ramps share ustoticks, so equal microseconds give
 * equal ticks. A failed read returns false with its reason in why.
 */
#include "recordtimes.h"

#include <cerrno>
#include <cstdio>

#include "atomicfile.h"
#include "hardware.h"
#include "record.h"
#include "recordfile.h"
#include "settings.h"

int64_t ustoticks(int64_t us) {
  // Adding half the divisor before the truncating division rounds to the nearest: with timerhz at
  // 1193182, 419 us is 499.94 ticks and gives 500.
  return (us * timerhz + 500000) / 1000000;
}

std::string ticksandus(int32_t ticks) {
  // Whole tenths of a microsecond, rounded: 2386 ticks give 19997, printed as 1999.7. The product
  // needs 64 bits.
  int64_t tenths = (int64_t{ticks} * 10000000 + timerhz / 2) / timerhz;
  return std::to_string(ticks) + (ticks == 1 ? " tick (" : " ticks (") +
         std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " us)";
}

std::string accelsaid(double accel) {
  char text[64];
  std::snprintf(text, sizeof text, accel >= 10 ? "%.0f steps/s^2" : "%.2f steps/s^2",
                accel);
  return text;
}

std::string rampsaid(const moveramp &m, const machinesizes &s, bool roller) {
  const sizeramp &r = roller ? s.rollerramp : s.carriageramp;
  std::string at = accelsaid(m.accel);
  if (r.mm) {
    at = mmtext(r.accel) + " mm/s^2 (" + at + ")";
  }
  return "from " + ticksandus(m.start) + " a step at " + at;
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
    // t is filled as the loop goes: when the roller's time is refused, the carriage's fields are
    // already set, so t is incomplete after false.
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

moveramp moverampof(const machinesizes &s, bool roller) {
  moveramp m;
  // Rounded as the record's step times are, so a start equal to the step time, say 3000 us, gives
  // 3580 ticks for both and rampsat sees no ramp.
  m.start = static_cast<int32_t>(
      ustoticks(static_cast<int64_t>((roller ? s.rollerramp : s.carriageramp).startus)));
  m.accel = sizesaccel(s, roller);
  return m;
}

bool readrecordramps(const char *path, moveramp *carriage, moveramp *roller,
                     machinesizes *sizes, std::string *why) {
  sizesfile f;
  if (loadsizes(filetarget(path).c_str(), sizes, &f, why) != sizesok) {
    return false;
  }
  *carriage = moverampof(*sizes, false);
  *roller = moverampof(*sizes, true);
  return true;
}
