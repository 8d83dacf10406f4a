#include "check.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "midi.h"
#include "ramp.h"
#include "record.h"
#include "reporttext.h"
#include "settings.h"

namespace {

std::string hole(int k) {
  return "hole " + std::to_string(k);
}

// "holes 3 and 7", "holes 3, 7 and 9".
std::string holes(const std::vector<int> &ks) {
  std::string out = "holes ";
  for (size_t i = 0; i < ks.size(); i++) {
    out += (i == 0 ? "" : i + 1 == ks.size() ? " and " : ", ") + std::to_string(ks[i]);
  }
  return out;
}

// "hole 3", "holes 1 to 15", "holes 3, 7 to 9 and 12": runs of three or
// more as their ends.
std::string holeruns(const std::vector<int> &ks) {
  if (ks.size() == 1) {
    return hole(ks[0]);
  }
  std::vector<std::string> parts;
  for (size_t i = 0; i < ks.size();) {
    size_t j = i;
    while (j + 1 < ks.size() && ks[j + 1] == ks[j] + 1) {
      j++;
    }
    if (j - i >= 2) {
      parts.push_back(std::to_string(ks[i]) + " to " + std::to_string(ks[j]));
      i = j + 1;
    } else {
      parts.push_back(std::to_string(ks[i++]));
    }
  }
  std::string out = "holes ";
  for (size_t i = 0; i < parts.size(); i++) {
    out += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  }
  return out;
}

std::string notewithname(int64_t note) {
  return std::to_string(note) + " (" + notename(int(note)) + ")";
}

// "no errors", "1 error", "2 errors".
std::string noneorplural(size_t n, const char *one, const char *many) {
  return n == 0 ? std::string("no ") + many : plural(n, one, many);
}

// The findings so far, errors and warnings apart.
struct checker {
  std::vector<finding> errors, warnings;
};

// Holes whose value repeats another's, grouped by value; adds one finding for
// each group and marks its holes.
void repeats(checker *c, const std::vector<int> &ks, const std::vector<int64_t> &value,
             bool error, const char *what, std::vector<bool> *repeated) {
  std::map<int64_t, std::vector<int>> byvalue;
  for (int k : ks) {
    byvalue[value[k]].push_back(k);
  }
  // In the order of each group's first hole.
  std::vector<const std::vector<int> *> groups;
  for (const auto &v : byvalue) {
    if (v.second.size() > 1) {
      groups.push_back(&v.second);
    }
  }
  std::sort(groups.begin(), groups.end(),
            [](const std::vector<int> *a, const std::vector<int> *b) {
              return a->front() < b->front();
            });
  for (const std::vector<int> *g : groups) {
    int64_t v = value[g->front()];
    std::string shown = error ? std::to_string(v) : notewithname(v);
    (error ? c->errors : c->warnings)
        .push_back({error, holes(*g) + ": same " + what + " " + shown});
    for (int k : *g) {
      (*repeated)[k] = true;
    }
  }
}

// One warning for the holes whose value is below the last one before it
// that takes part: the first of them, and how many more.
void order(checker *c, const std::vector<int> &ks, const std::vector<int64_t> &value,
           const std::vector<bool> &repeated, const char *what, bool named) {
  int last = 0;
  size_t below = 0;
  std::string first;
  for (int k : ks) {
    if (repeated[k]) {
      continue;
    }
    if (last != 0 && value[k] < value[last] && below++ == 0) {
      auto shown = [named](int64_t v) {
        return named ? notewithname(v) : std::to_string(v);
      };
      first = hole(k) + ": " + what + " " + shown(value[k]) + " is below " + hole(last) +
              "'s " + shown(value[last]);
    }
    last = k;
  }
  if (below > 1) {
    first += " (and " + std::to_string(below - 1) + " more " +
             (below == 2 ? "hole" : "holes") + " below the hole before)";
  }
  if (below > 0) {
    c->warnings.push_back({false, first});
  }
}

// The times that are most likely a slip of units: below lo or above hi
// microseconds, and why that cannot be meant.
struct slip {
  int offset;
  int64_t lo, hi;
  const char *under, *over;  // after "under LO", "over HI"
};

// clang-format off
const slip slips[] = {
    {carriagesteptime, checkstepleastus, 1000000,
     "over 20000 steps a second", "a step"},
    {rollersteptime, checkstepleastus, 1000000,
     "over 20000 steps a second", "a step"},
    {incrementtime, 10000, 10000000,
     "over 100 increments a second of song", "of song an increment"},
    {punchtime, 100, 1000000,
     "too short for a punch's stroke", "a punch"},
};
// clang-format on

// "50 us", "10 ms", "1 s".
std::string timename(int64_t us) {
  if (us % 1000000 == 0) {
    return std::to_string(us / 1000000) + " s";
  }
  if (us % 1000 == 0) {
    return std::to_string(us / 1000) + " ms";
  }
  return std::to_string(us) + " us";
}

// The warning of a likely slip of units for the time v of s, named name
// (the setting's key, or the option that gives it for one run): empty when
// it is none.
std::string slipof(const slip &s, int64_t v, const std::string &name) {
  std::string what = name + " " + std::to_string(v) + " us is ";
  if (v < s.lo) {
    what += "under " + timename(s.lo) + ", " + s.under +
            ": milliseconds typed as microseconds?";
    if (v * 1000 <= settingat(s.offset).max) {
      what += " (" + std::to_string(v) + " ms is " + std::to_string(v * 1000) + " us)";
    }
  } else if (v > s.hi) {
    what += "over " + timename(s.hi) + " " + s.over + ": a slip of units or of zeros?";
  } else {
    return std::string();
  }
  return what;
}

void slipsof(checker *c, const unsigned char *rec) {
  for (const slip &s : slips) {
    const setting &t = settingat(s.offset);
    int64_t v = shownvalue(t, 0, rec);
    if (!editoraccepts(t, v)) {
      continue;  // an error already
    }
    std::string what = slipof(s, v, t.key);
    if (!what.empty()) {
      c->warnings.push_back({false, what, true});
    }
  }
}

// The motors' ramps of the sizes file that do not work as set: a start
// without an acceleration or the other way round, a start shorter than the
// record's step time (the top), and an acceleration with which a move of the
// carriage's whole span (the carriage movement limit less the baseline)
// does not reach the top.
void rampsof(checker *c, const unsigned char *rec, const machinesizes &sizes) {
  for (bool roller : {false, true}) {
    const sizeramp &r = roller ? sizes.rollerramp : sizes.carriageramp;
    const rampkey &startkey = *rampkeynamed(roller ? "rollerstart" : "carriagestart");
    const rampkey &accelkey = *rampkeynamed(roller ? "rolleraccel" : "carriageaccel");
    const setting &top = settingat(roller ? rollersteptime : carriagesteptime);
    int64_t steptime = shownvalue(top, 0, rec);
    const std::string motor = roller ? "the roller's" : "the carriage's";
    const std::string unramped = ": " + motor + " moves are not ramped";
    std::string start = std::string(startkey.key) + " " + rampwords(startkey, r);
    std::string accel = std::string(accelkey.key) + " " + rampwords(accelkey, r);
    if (r.startus != 0 && r.accel == 0) {
      c->warnings.push_back({false, start + " without " + accelkey.key + unramped});
    } else if (r.startus == 0 && r.accel != 0) {
      c->warnings.push_back({false, accel + " without " + startkey.key + unramped});
    } else if (r.startus == 0 || !editoraccepts(top, steptime)) {
      continue;
    } else if (int64_t(r.startus) < steptime) {
      c->warnings.push_back({false, start + " is shorter than " + top.key + " " +
                                        std::to_string(steptime) + " us, the top" +
                                        unramped});
    } else if (!roller) {
      const setting &b = settingat(baseline), &l = settingat(carriagelimit);
      int64_t from = shownvalue(b, 0, rec), to = shownvalue(l, 0, rec);
      ramp ramped =
          rampmake(steptime, int64_t(r.startus), sizesaccel(sizes, false), 1000000);
      if (editoraccepts(b, from) && editoraccepts(l, to) && to > from &&
          2 * ramped.steps > to - from) {
        c->warnings.push_back({false, accel + " does not reach " + top.key + " " +
                                          std::to_string(steptime) +
                                          " us within the carriage's span of " +
                                          std::to_string(to - from) +
                                          " steps: its ramps up and down take " +
                                          std::to_string(2 * ramped.steps) + " steps"});
      }
    }
  }
}

// Two holes whose centres are neighbours across the roll, gap steps apart.
struct neighbours {
  int a, b;  // hole numbers, a below b
  int64_t gap;
};

// The neighbouring pairs of holes ks (by distance, no two at one distance)
// for which close says true, closest first (the first across on a tie).
std::vector<neighbours> closepairs(const std::vector<int> &ks,
                                   const std::vector<int64_t> &distance,
                                   bool (*close)(int64_t gap, const machinesizes &),
                                   const machinesizes &sizes) {
  std::vector<int> across = ks;
  std::sort(across.begin(), across.end(),
            [&distance](int x, int y) { return distance[x] < distance[y]; });
  std::vector<neighbours> out;
  for (size_t i = 1; i < across.size(); i++) {
    int x = across[i - 1], y = across[i];
    int64_t gap = distance[y] - distance[x];
    if (close(gap, sizes)) {
      out.push_back({std::min(x, y), std::max(x, y), gap});
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const neighbours &p, const neighbours &q) {
    return p.gap < q.gap;
  });
  return out;
}

bool overlapping(int64_t gap, const machinesizes &sizes) {
  return midiwide(uint64_t(gap)) * sizes.carriage < sizes.hole;
}

bool fewsteps(int64_t gap, const machinesizes &) {
  return gap < 5;
}

// " (and 28 more pairs of neighbouring holes)"
std::string more(size_t pairs) {
  if (pairs <= 1) {
    return std::string();
  }
  return " (and " + std::to_string(pairs - 1) + " more " +
         (pairs == 2 ? "pair" : "pairs") + " of neighbouring holes)";
}

// Where the holes may lie: the carriage's reach, the paper under the punch.
struct reach {
  bool limitok, baseok;  // each without an error of its own
  int64_t limit, base;
  machinesizes sizes;
};

bool punchknown(const reach &r) {
  return r.sizes.carriage != 0 && r.sizes.hole != 0;
}

// A hole's centre at d steps, doubled, in picometres: against the hole's
// width, twice its half.
midiwide twice(int64_t d, const reach &r) {
  return 2 * midiwide(uint64_t(d)) * r.sizes.carriage;
}

// d steps in mm, exact, no trailing zeros: "0.08" (as mmtext, but for any
// distance a record holds).
std::string mmat(int64_t d, const reach &r) {
  std::string out = decimals(midiwide(uint64_t(d)) * r.sizes.carriage, picometres, 9);
  out.erase(out.find_last_not_of('0') + 1);
  if (out.back() == '.') {
    out.pop_back();
  }
  return out;
}

// " (0.08 mm)", " (0.08 to 0.13 mm)".
std::string mmof(int64_t lo, int64_t hi, const reach &r) {
  return " (" + mmat(lo, r) + (hi != lo ? " to " + mmat(hi, r) : std::string()) + " mm)";
}

// " puts its 1.8 mm punch past", " put their 1.8 mm punches past".
std::string punchpast(bool several, const reach &r) {
  return (several ? " put their " : " puts its ") + mmtext(r.sizes.hole) + " mm " +
         (several ? "punches" : "punch") + " past ";
}

// What a hole's distance may not be, in the order a hole is judged: a hole
// takes the first one it breaks, and all the holes that break one make one
// finding, its text after "hole 3: distance 12" or "holes 1 to 3: distances
// 12 to 20".
struct holebound {
  bool (*known)(const reach &r);
  bool (*breaks)(int64_t d, const reach &r);
  std::string (*says)(int64_t lo, int64_t hi, bool several, const reach &r);
};

// clang-format off
const holebound holebounds[] = {
    {[](const reach &r) { return r.limitok; },
     [](int64_t d, const reach &r) { return d > r.limit; },
     [](int64_t, int64_t, bool several, const reach &r) {
       return std::string(several ? " are" : " is") +
              " beyond the carriage movement limit " + std::to_string(r.limit);
     }},
    {[](const reach &r) { return r.limitok && punchknown(r); },
     [](int64_t d, const reach &r) {
       return twice(d, r) + r.sizes.hole > twice(r.limit, r);
     },
     [](int64_t lo, int64_t hi, bool several, const reach &r) {
       return mmof(lo, hi, r) + punchpast(several, r) + "the carriage movement limit " +
              std::to_string(r.limit) + mmof(r.limit, r.limit, r);
     }},
    {[](const reach &r) { return punchknown(r) && r.sizes.paper != 0; },
     [](int64_t d, const reach &r) {
       return twice(d, r) + r.sizes.hole > 2 * midiwide(r.sizes.paper);
     },
     [](int64_t lo, int64_t hi, bool several, const reach &r) {
       return mmof(lo, hi, r) + punchpast(several, r) + "the paper's width of " +
              mmtext(r.sizes.paper) + " mm (" + paperkey + ")";
     }},
    {[](const reach &r) { return r.baseok; },
     [](int64_t d, const reach &r) { return d < r.base; },
     [](int64_t, int64_t, bool several, const reach &r) {
       return std::string(several ? " are" : " is") + " inside the baseline " +
              std::to_string(r.base);
     }},
    {punchknown,
     [](int64_t d, const reach &r) { return twice(d, r) < r.sizes.hole; },
     [](int64_t lo, int64_t hi, bool several, const reach &r) {
       return mmof(lo, hi, r) + punchpast(several, r) + "the paper's edge";
     }},
};
// clang-format on

// Whether the limit is below every hole of ks (two or more, whose
// distances have no error of their own): then that is the one finding, and
// the limit bounds nothing.
bool belowall(const std::vector<int> &ks, const std::vector<int64_t> &distance,
              const reach &r) {
  bool below = r.limitok && ks.size() >= 2;
  for (int k : ks) {
    below = below && distance[size_t(k)] > r.limit;
  }
  return below;
}

// The lowest and highest distance of the holes ks: "12" or "12 to 20".
std::string span(const std::vector<int> &ks, const std::vector<int64_t> &distance,
                 int64_t *lo, int64_t *hi) {
  *lo = *hi = distance[size_t(ks[0])];
  for (int k : ks) {
    *lo = std::min(*lo, distance[size_t(k)]);
    *hi = std::max(*hi, distance[size_t(k)]);
  }
  return *lo == *hi ? std::to_string(*lo)
                    : std::to_string(*lo) + " to " + std::to_string(*hi);
}

// The holes ks, whose distances have no error of their own, against the
// bounds: an error for each bound some of them break, those holes dropped
// from ks.
void reachof(checker *c, std::vector<int> *ks, const std::vector<int64_t> &distance,
             const reach &r) {
  for (const holebound &b : holebounds) {
    if (!b.known(r)) {
      continue;
    }
    std::vector<int> broke, kept;
    for (int k : *ks) {
      (b.breaks(distance[size_t(k)], r) ? broke : kept).push_back(k);
    }
    if (broke.empty()) {
      continue;
    }
    int64_t lo, hi;
    std::string ds = span(broke, distance, &lo, &hi);
    bool several = broke.size() > 1;
    c->errors.push_back({true, holeruns(broke) + ": " +
                                   (lo != hi ? "distances " : "distance ") + ds +
                                   b.says(lo, hi, several, r)});
    *ks = kept;
  }
}

}  // namespace

std::vector<finding> checkrecord(const unsigned char *rec, const machinesizes &sizes) {
  checker c;
  for (const setting &s : settings) {
    int64_t v = shownvalue(s, 0, rec);
    if (!editoraccepts(s, v)) {
      c.errors.push_back(
          {true, std::string(s.key) + " " + std::to_string(v) + " is outside " + s.range,
           false, true});
    }
  }
  const setting &base = settingat(baseline), &limitof = settingat(carriagelimit);
  reach r;
  r.base = shownvalue(base, 0, rec);
  r.limit = shownvalue(limitof, 0, rec);
  r.limitok = editoraccepts(limitof, r.limit);
  r.baseok = editoraccepts(base, r.base);
  r.sizes = sizes;
  bool basebeyond = r.baseok && r.limitok && r.base > r.limit;
  r.baseok = r.baseok && !basebeyond;

  int inuse = holesinuse(rec);
  // The pedals' holes the sizes name: among the holes in use, each its own.
  // They play no note, so their notes take no part in the checks of notes.
  int pedalhole[2] = {sizes.sustainhole, sizes.softhole};
  const char *pedalkey[2] = {sustainkey, softkey};
  std::vector<finding> pedalerrors;
  for (int p = 0; p < 2; p++) {
    if (pedalhole[p] > inuse) {
      pedalerrors.push_back({true, std::string(pedalkey[p]) + " " +
                                       std::to_string(pedalhole[p]) + " is past the " +
                                       std::to_string(inuse) + " holes in use"});
    }
  }
  if (pedalhole[0] != 0 && pedalhole[0] == pedalhole[1]) {
    pedalerrors.push_back({true, std::string(sustainkey) + " and " + softkey +
                                     " both name hole " + std::to_string(pedalhole[0])});
  }
  const setting &nf = holefields[notefield];
  const setting &df = holefields[distancefield];
  std::vector<int64_t> note(holecount + 1), distance(holecount + 1);
  std::vector<int> goodnotes, gooddistances;  // holes whose value has no error
  std::vector<finding> holeerrors;
  for (int k = 1; k <= inuse; k++) {
    note[k] = shownvalue(nf, k, rec);
    if (editoraccepts(nf, note[k])) {
      if (k != pedalhole[0] && k != pedalhole[1]) {
        goodnotes.push_back(k);
      }
    } else {
      holeerrors.push_back(
          {true,
           hole(k) + ": note " + std::to_string(note[k]) + " is outside " + nf.range,
           false, true});
    }
    distance[k] = shownvalue(df, k, rec);
    if (!editoraccepts(df, distance[k])) {
      holeerrors.push_back({true,
                            hole(k) + ": distance " + std::to_string(distance[k]) +
                                " is outside " + df.range,
                            false, true});
    } else {
      gooddistances.push_back(k);
    }
  }
  // A limit below every hole says so once, the baseline with it; the limit
  // then bounds nothing.
  if (belowall(gooddistances, distance, r)) {
    int64_t lo, hi;
    std::string ds = span(gooddistances, distance, &lo, &hi);
    c.errors.push_back(
        {true,
         "carriage movement limit " + std::to_string(r.limit) + " is below " +
             (basebeyond ? "the baseline " + std::to_string(r.base) + " and " : "") +
             "every hole (" + holeruns(gooddistances).substr(6) + ", at " + ds +
             " steps)"});
    r.limitok = false;
  } else if (basebeyond) {
    c.errors.push_back({true, "baseline " + std::to_string(r.base) +
                                  " is beyond the carriage movement limit " +
                                  std::to_string(r.limit)});
  }
  slipsof(&c, rec);
  rampsof(&c, rec, sizes);
  c.errors.insert(c.errors.end(), pedalerrors.begin(), pedalerrors.end());
  c.errors.insert(c.errors.end(), holeerrors.begin(), holeerrors.end());
  reachof(&c, &gooddistances, distance, r);

  std::vector<bool> samedistance(holecount + 1), samenote(holecount + 1);
  repeats(&c, gooddistances, distance, true, "distance", &samedistance);
  repeats(&c, goodnotes, note, false, "note", &samenote);
  order(&c, goodnotes, note, samenote, "note", true);
  order(&c, gooddistances, distance, samedistance, "distance", false);

  // Neighbours across the roll: the punches overlap (with the sizes known),
  // else, most often millimetres typed as steps, under 5 steps apart.
  std::vector<int> apart;
  for (int k : gooddistances) {
    if (!samedistance[k]) {
      apart.push_back(k);
    }
  }
  std::vector<neighbours> overlaps;
  if (sizes.carriage != 0 && sizes.hole != 0) {
    overlaps = closepairs(apart, distance, overlapping, sizes);
  }
  if (!overlaps.empty()) {
    const neighbours &p = overlaps.front();
    c.errors.push_back(
        {true, "holes " + std::to_string(p.a) + " and " + std::to_string(p.b) +
                   ": centres " + mmtext(uint64_t(p.gap) * sizes.carriage) +
                   " mm apart (" + std::to_string(p.gap) + " steps), under the hole's " +
                   mmtext(sizes.hole) + " mm across" + more(overlaps.size()) +
                   ": the punches overlap"});
  }
  std::vector<neighbours> few = closepairs(apart, distance, fewsteps, sizes);
  few.erase(std::remove_if(few.begin(), few.end(),
                           [&sizes](const neighbours &p) {
                             return sizes.carriage != 0 && sizes.hole != 0 &&
                                    overlapping(p.gap, sizes);
                           }),
            few.end());
  if (!few.empty()) {
    const neighbours &p = few.front();
    c.warnings.push_back(
        {false, "holes " + std::to_string(p.a) + " and " + std::to_string(p.b) + " are " +
                    std::to_string(p.gap) + (p.gap == 1 ? " step" : " steps") +
                    " apart, under 5" + more(few.size()) +
                    ": millimetres typed as steps?"});
  }

  std::vector<finding> all = c.errors;
  all.insert(all.end(), c.warnings.begin(), c.warnings.end());
  return all;
}

std::string checkwarnings(const char *recordname, const std::vector<finding> &findings) {
  std::string out;
  for (const finding &f : findings) {
    if (f.slip) {
      out += std::string(recordname) + ": warning: " + f.text + "\n";
    }
  }
  return out;
}

std::vector<std::string> checkoption(int offset, int64_t us, const char *name) {
  std::vector<std::string> out;
  for (const slip &s : slips) {
    std::string what = s.offset == offset ? slipof(s, us, name) : std::string();
    if (!what.empty()) {
      out.push_back(what);
    }
  }
  return out;
}

bool slipsallowed(const char *recordname, const std::vector<finding> &findings,
                  uint64_t increment, bool force, std::string *record,
                  std::vector<std::string> *options) {
  *record = checkwarnings(recordname, findings);
  options->clear();
  if (increment != 0) {
    *options = checkoption(incrementtime, int64_t(increment), "--increment");
  }
  return force || (record->empty() && options->empty());
}

std::vector<finding> checkcaused(const unsigned char *before,
                                 const machinesizes &sizesbefore,
                                 const unsigned char *after,
                                 const machinesizes &sizesafter) {
  std::vector<finding> had;
  if (before != nullptr) {
    had = checkrecord(before, sizesbefore);
  }
  std::vector<finding> caused;
  for (const finding &f : checkrecord(after, sizesafter)) {
    bool old = false;
    for (const finding &h : had) {
      old = old || (h.error == f.error && h.text == f.text);
    }
    if (!old) {
      caused.push_back(f);
    }
  }
  return caused;
}

std::string checklines(const char *recordname, const std::vector<finding> &findings) {
  std::string out;
  for (const finding &f : findings) {
    out +=
        std::string(recordname) + (f.error ? ": error: " : ": warning: ") + f.text + "\n";
  }
  return out;
}

std::string checktext(const char *recordname, const unsigned char *rec,
                      const std::vector<finding> &findings) {
  std::string out = checklines(recordname, findings);
  size_t errors = 0;
  for (const finding &f : findings) {
    errors += f.error ? 1 : 0;
  }
  int inuse = holesinuse(rec);
  return out + recordname + ": " + noneorplural(size_t(inuse), "hole", "holes") +
         " in use, " + noneorplural(errors, "error", "errors") + ", " +
         noneorplural(findings.size() - errors, "warning", "warnings") + "\n";
}
