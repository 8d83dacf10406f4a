#include "rollinishow.h"

#include <cstdint>
#include <cstdio>

#include "record.h"

namespace {

const char longrange[] = "1 to 1,000,000,000";

std::string setting(const char *label, int64_t value, bool inrange, const char *range) {
  char buf[128];
  snprintf(buf, sizeof buf, "%-36s %11lld", label, static_cast<long long>(value));
  std::string out = buf;
  if (!inrange) {
    out += std::string("  (outside ") + range + ")";
  }
  return out + "\n";
}

}  // namespace

std::string showtext(const unsigned char *rec) {
  std::string out;
  // The labels of the editor's prompts, without their brackets and colons.
  int port = rec[lptindex] + 1;
  out += setting("LPT Port", port, port >= portmin && port <= portmax, "1 to 4");
  int channel = rec[midichannel] + 1;
  out += setting("MIDI Channel", channel, channel >= channelmin && channel <= channelmax,
                 "1 to 16");
  for (const longsetting &s : longsettings) {
    int32_t v = longat(rec, s.address);
    out += setting(s.label, v, v >= longmin && v <= longmax, longrange);
  }
  int count = rec[notecount];
  out += setting("Number of Notes", count, count >= countmin && count <= countmax,
                 "1 to 128");

  out += "\nHole  MIDI note  Distance from edge (steps)\n";
  for (int k = 1; k <= count && k <= holecount; k++) {
    int note = rec[holenoteat(k)];
    int32_t distance = longat(rec, holedistanceat(k));
    char buf[96];
    snprintf(buf, sizeof buf, "%4d  %9d  %26ld", k, note, static_cast<long>(distance));
    out += buf;
    bool noteok = note >= notemin && note <= notemax;
    bool distanceok = distance >= longmin && distance <= longmax;
    if (!noteok && !distanceok) {
      out += "  (note outside 0 to 127, distance outside 1 to 1,000,000,000)";
    } else if (!noteok) {
      out += "  (note outside 0 to 127)";
    } else if (!distanceok) {
      out += "  (distance outside 1 to 1,000,000,000)";
    }
    out += "\n";
  }
  return out;
}
