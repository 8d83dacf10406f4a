#include "showtext.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "midi.h"
#include "record.h"
#include "settings.h"

std::string showtext(const unsigned char *rec) {
  std::string out;
  char buf[128];
  for (const setting &s : settings) {
    int64_t v = shownvalue(s, 0, rec);
    snprintf(buf, sizeof buf, "%-36s %11lld", s.label, static_cast<long long>(v));
    out += buf;
    if (!editoraccepts(s, v)) {
      out += std::string("  (outside ") + s.range + ")";
    }
    out += "\n";
  }

  // Each hole field's column is as wide as its heading; the note's name
  // (none for a number past 127) follows the note.
  const char nameheading[] = "Name";
  const int namewidth = sizeof nameheading - 1;  // "C#-1" at most
  out += "\nHole";
  for (const setting &f : holefields) {
    out += std::string("  ") + f.label;
    if (&f == &holefields[notefield]) {
      out += std::string("  ") + nameheading;
    }
  }
  out += "\n";
  for (int k = 1; k <= holesinuse(rec); k++) {
    snprintf(buf, sizeof buf, "%4d", k);
    out += buf;
    std::string refused;
    for (const setting &f : holefields) {
      int64_t v = shownvalue(f, k, rec);
      snprintf(buf, sizeof buf, "  %*lld", static_cast<int>(strlen(f.label)),
               static_cast<long long>(v));
      out += buf;
      if (&f == &holefields[notefield]) {
        snprintf(buf, sizeof buf, "  %-*s", namewidth,
                 v < midinotes ? notename(static_cast<int>(v)).c_str() : "");
        out += buf;
      }
      if (!editoraccepts(f, v)) {
        refused +=
            std::string(refused.empty() ? "" : ", ") + f.key + " outside " + f.range;
      }
    }
    if (!refused.empty()) {
      out += "  (" + refused + ")";
    }
    out += "\n";
  }
  return out;
}
