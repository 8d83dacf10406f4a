/*
 * Lays out the record as text in three parts: a line for each setting, lines on what the sizes
 * file gives, and a table of the holes in use. A size of 0 means unknown, and whatever would be
 * worked out from it is left out or said to be unknown. Values are checked with editoraccepts as
 * they are printed, and one that is refused gets its range beside it in place of a conversion.
 */
#include "showtext.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "midi.h"
#include "plantext.h"
#include "record.h"
#include "settings.h"
#include "units.h"

std::string showtext(const unsigned char *rec, const machinesizes &sizes,
                     const char *sizesname) {
  std::string out;
  char buf[128];
  const int64_t steps = longat(rec, rollersteps), us = longat(rec, incrementtime);
  for (const setting &s : settings) {
    int64_t v = shownvalue(s, 0, rec);
    snprintf(buf, sizeof buf, "%-36s %11lld", s.label, static_cast<long long>(v));
    out += buf;
    // The branches exclude each other, so a refused value gets no millimetres. The speed also
    // needs roller steps that the editor accepts, because speedmmps takes them as unsigned; the
    // time itself has passed the first test by then.
    if (!editoraccepts(s, v)) {
      out += std::string("  (outside ") + s.range + ")";
    } else if (kindof(s) == carriagevalue && sizes.carriage != 0) {
      out += "  (" + steplength(v, sizes.carriage, 2) + " mm)";
    } else if (s.offset == rollersteps && sizes.roller != 0) {
      out += "  (" + steplength(v, sizes.roller, 2) + " mm an increment)";
    } else if (s.offset == incrementtime && sizes.roller != 0 &&
               editoraccepts(settingat(rollersteps), steps)) {
      out += "  (" + speedmmps(steps, sizes.roller, us) + " mm/s, tempo " +
             speedtempo(steps, sizes.roller, us) + ")";
    }
    out += "\n";
  }
  if (sizes.carriage != 0 || sizes.roller != 0 || sizes.hole != 0) {
    const struct {
      const char *what;
      uint64_t pm;
    } known[] = {{"a carriage step", sizes.carriage},
                 {"a roller step", sizes.roller},
                 {"the hole", sizes.hole}};
    std::string list;
    for (const auto &k : known) {
      list += (list.empty() ? "" : ", ") + std::string(k.what) + " " +
              (k.pm != 0 ? mmtext(k.pm) + " mm" : "unknown");
    }
    out += std::string("\nSizes (") + sizesname + "): " + list + "\n";
  }
  if (sizes.paper != 0 || sizes.leader != 0 || sizes.trailer != 0) {
    std::string blank = planblank(sizes);
    // The blank line that parts these lines from the settings is written here just when no Sizes
    // line has brought it already.
    out += std::string(
               sizes.carriage != 0 || sizes.roller != 0 || sizes.hole != 0 ? "" : "\n") +
           "Paper (" + sizesname + "): " +
           (sizes.paper != 0 ? mmtext(sizes.paper) + " mm wide"
                             : std::string("as wide as the carriage goes")) +
           (blank.empty() ? "" : ", " + blank) + "\n";
  }
  // Tells the Punch line and the ramp lines whether a line stands above them already; the first to
  // find none writes the blank line itself.
  bool before = sizes.carriage != 0 || sizes.roller != 0 || sizes.hole != 0 ||
                sizes.paper != 0 || sizes.leader != 0 || sizes.trailer != 0;
  if (sizes.punchline != 0 || sizes.punchlow != 0 || sizes.releaseus != 0) {
    out += std::string(before ? "" : "\n") + "Punch (" + sizesname +
           "): " + punchlinetext(sizes) + "\n";
    before = true;
  }
  // The motors' ramps as the sizes file sets them, whether or not they ramp
  // (rollini check says which do not).
  for (bool roller : {false, true}) {
    const sizeramp &r = roller ? sizes.rollerramp : sizes.carriageramp;
    // A ramp with one of its two values is still shown, with the other named as missing.
    if (r.startus == 0 && r.accel == 0) {
      continue;
    }
    // Both names must be ones that rampkeynamed finds, since its result is dereferenced at once.
    const rampkey &start = *rampkeynamed(roller ? "rollerstart" : "carriagestart");
    const rampkey &accel = *rampkeynamed(roller ? "rolleraccel" : "carriageaccel");
    out += std::string(before ? "" : "\n") + (roller ? "Roller" : "Carriage") +
           " ramp (" + sizesname + "): " +
           (r.startus != 0 ? "from " + rampwords(start, r) + " a step" : "no start") +
           (r.accel != 0 ? " at " + rampwords(accel, r) : ", no acceleration") + "\n";
    before = true;
  }

  if (sizes.held != 0 || sizes.sustainhole != 0 || sizes.softhole != 0) {
    std::string plays = sizes.held != 0 ? "notes held" : "notes struck";
    if (sizes.sustainhole != 0) {
      plays += ", the sustain pedal on hole " + std::to_string(sizes.sustainhole);
    }
    if (sizes.softhole != 0) {
      plays += ", the soft pedal on hole " + std::to_string(sizes.softhole);
    }
    bool before = sizes.carriage != 0 || sizes.roller != 0 || sizes.hole != 0 ||
                  sizes.paper != 0 || sizes.leader != 0 || sizes.trailer != 0;
    out += std::string(before ? "" : "\n") + "Rolls (" + sizesname + "): " + plays + "\n";
  }

  // Each hole field's column is as wide as its heading; the note's name
  // (none for a number past 127) follows the note.
  const char nameheading[] = "Name";
  // sizeof counts the closing zero byte, hence the 1 taken off, which leaves 4.
  const int namewidth = sizeof nameheading - 1;  // "C#-1" at most
  const int mmwidth = 9;  // 999999.99 mm: the carriage's travel in a record's steps
  const bool mm = sizes.carriage != 0;
  out += "\nHole";
  for (const setting &f : holefields) {
    out += std::string("  ") + f.label;
    if (&f == &holefields[notefield]) {
      out += std::string("  ") + nameheading;
    }
  }
  if (mm) {
    snprintf(buf, sizeof buf, "  %*s", mmwidth, "mm");
    out += buf;
  }
  out += "\n";
  for (int k = 1; k <= holesinuse(rec); k++) {
    snprintf(buf, sizeof buf, "%4d", k);
    out += buf;
    // Gathered while the row is written and added at its end, so that the remarks do not push the
    // columns out of line.
    std::string refused;
    for (const setting &f : holefields) {
      int64_t v = shownvalue(f, k, rec);
      snprintf(buf, sizeof buf, "  %*lld", static_cast<int>(strlen(f.label)),
               static_cast<long long>(v));
      out += buf;
      if (&f == &holefields[notefield]) {
        // The temporary string behind c_str() lives until this whole statement ends, so snprintf
        // can still read it.
        snprintf(buf, sizeof buf, "  %-*s", namewidth,
                 v < midinotes ? notename(static_cast<int>(v)).c_str() : "");
        out += buf;
      }
      if (!editoraccepts(f, v)) {
        // A refused distance leaves its mm column out, and the remark follows directly.
        refused +=
            std::string(refused.empty() ? "" : ", ") + f.key + " outside " + f.range;
      } else if (mm && &f == &holefields[distancefield]) {
        snprintf(buf, sizeof buf, "  %*s", mmwidth,
                 steplength(v, sizes.carriage, 2).c_str());
        out += buf;
      }
    }
    if (!refused.empty()) {
      out += "  (" + refused + ")";
    }
    out += "\n";
  }
  return out;
}
