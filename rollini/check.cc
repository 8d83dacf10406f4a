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

// A warning for each hole whose value is below the last one before it that
// takes part.
void order(checker *c, const std::vector<int> &ks, const std::vector<int64_t> &value,
           const std::vector<bool> &repeated, const char *what, bool named) {
  int last = 0;
  for (int k : ks) {
    if (repeated[k]) {
      continue;
    }
    if (last != 0 && value[k] < value[last]) {
      auto shown = [named](int64_t v) {
        return named ? notewithname(v) : std::to_string(v);
      };
      c->warnings.push_back({false, hole(k) + ": " + what + " " + shown(value[k]) +
                                        " is below " + hole(last) + "'s " +
                                        shown(value[last])});
    }
    last = k;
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
    {carriagesteptime, 50, 1000000,
     "over 20000 steps a second", "a step"},
    {rollersteptime, 50, 1000000,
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

void slipsof(checker *c, const unsigned char *rec) {
  for (const slip &s : slips) {
    const setting &t = settingat(s.offset);
    int64_t v = shownvalue(t, 0, rec);
    if (!editoraccepts(t, v)) {
      continue;  // an error already
    }
    std::string what = std::string(t.key) + " " + std::to_string(v) + " us is ";
    if (v < s.lo) {
      what += "under " + timename(s.lo) + ", " + s.under +
              ": milliseconds typed as microseconds?";
      if (v * 1000 <= t.max) {
        what += " (" + std::to_string(v) + " ms is " + std::to_string(v * 1000) + " us)";
      }
    } else if (v > s.hi) {
      what += "over " + timename(s.hi) + " " + s.over + ": a slip of units or of zeros?";
    } else {
      continue;
    }
    c->warnings.push_back({false, what, true});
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

// Picometres as millimetres, no trailing zeros: "40.89".
std::string mmof(midiwide pm) {
  std::string s = decimals(pm, picometres, 9);
  while (s.back() == '0') {
    s.pop_back();
  }
  if (s.back() == '.') {
    s.pop_back();
  }
  return s;
}

}  // namespace

std::vector<finding> checkrecord(const unsigned char *rec, const machinesizes &sizes) {
  checker c;
  for (const setting &s : settings) {
    int64_t v = shownvalue(s, 0, rec);
    if (!editoraccepts(s, v)) {
      c.errors.push_back({true, std::string(s.key) + " " + std::to_string(v) +
                                    " is outside " + s.range});
    }
  }
  const setting &base = settingat(baseline), &limitof = settingat(carriagelimit);
  int64_t b = shownvalue(base, 0, rec), l = shownvalue(limitof, 0, rec);
  if (editoraccepts(base, b) && editoraccepts(limitof, l) && b > l) {
    c.errors.push_back({true, "baseline " + std::to_string(b) +
                                  " is beyond the carriage movement limit " +
                                  std::to_string(l)});
  }
  slipsof(&c, rec);
  rampsof(&c, rec, sizes);

  int inuse = holesinuse(rec);
  // The pedals' holes the sizes name: among the holes in use, each its own.
  // They play no note, so their notes take no part in the checks of notes.
  int pedalhole[2] = {sizes.sustainhole, sizes.softhole};
  const char *pedalkey[2] = {sustainkey, softkey};
  for (int p = 0; p < 2; p++) {
    if (pedalhole[p] > inuse) {
      c.errors.push_back({true, std::string(pedalkey[p]) + " " +
                                    std::to_string(pedalhole[p]) + " is past the " +
                                    std::to_string(inuse) + " holes in use"});
    }
  }
  if (pedalhole[0] != 0 && pedalhole[0] == pedalhole[1]) {
    c.errors.push_back({true, std::string(sustainkey) + " and " + softkey +
                                  " both name hole " + std::to_string(pedalhole[0])});
  }
  const setting &limitsetting = settingat(carriagelimit);
  int64_t limit = shownvalue(limitsetting, 0, rec);
  bool limitok = editoraccepts(limitsetting, limit);
  const setting &nf = holefields[notefield];
  const setting &df = holefields[distancefield];

  std::vector<int64_t> note(holecount + 1), distance(holecount + 1);
  std::vector<int> goodnotes, gooddistances;  // holes whose value has no error
  for (int k = 1; k <= inuse; k++) {
    note[k] = shownvalue(nf, k, rec);
    if (editoraccepts(nf, note[k])) {
      if (k != pedalhole[0] && k != pedalhole[1]) {
        goodnotes.push_back(k);
      }
    } else {
      c.errors.push_back({true, hole(k) + ": note " + std::to_string(note[k]) +
                                    " is outside " + nf.range});
    }
    distance[k] = shownvalue(df, k, rec);
    if (!editoraccepts(df, distance[k])) {
      c.errors.push_back({true, hole(k) + ": distance " + std::to_string(distance[k]) +
                                    " is outside " + df.range});
    } else if (limitok && distance[k] > limit) {
      c.errors.push_back({true, hole(k) + ": distance " + std::to_string(distance[k]) +
                                    " is beyond the carriage movement limit " +
                                    std::to_string(limit)});
    } else {
      gooddistances.push_back(k);
    }
  }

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
  // A punch that reaches past the paper's far edge: the paper's width, or
  // as far as the carriage goes. One finding for them all, the farthest
  // named.
  if (sizes.carriage != 0 && sizes.hole != 0 && (sizes.paper != 0 || limitok)) {
    midiwide paper = sizes.paper != 0 ? midiwide(sizes.paper)
                                      : midiwide(uint64_t(limit)) * sizes.carriage;
    int farthest = 0;
    size_t past = 0;
    for (int k : apart) {
      if (midiwide(uint64_t(distance[k])) * sizes.carriage + sizes.hole / 2 > paper) {
        past++;
        farthest = farthest == 0 || distance[k] > distance[farthest] ? k : farthest;
      }
    }
    if (past > 0) {
      midiwide reach =
          midiwide(uint64_t(distance[farthest])) * sizes.carriage + sizes.hole / 2;
      std::string edge =
          sizes.paper != 0
              ? "the paper's width of " + mmtext(sizes.paper) + " mm (" + paperkey + ")"
              : "the carriage movement limit " + std::to_string(limit) + " (" +
                    mmof(paper) + " mm), where the paper ends without " + paperkey;
      c.errors.push_back(
          {true, hole(farthest) + ": its punch reaches " + mmof(reach) +
                     " mm from the edge, past " + edge +
                     (past > 1 ? " (and " + std::to_string(past - 1) + " more " +
                                     (past == 2 ? "hole" : "holes") + ")"
                               : std::string())});
    }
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

std::string checktext(const char *recordname, const unsigned char *rec,
                      const std::vector<finding> &findings) {
  std::string out;
  size_t errors = 0;
  for (const finding &f : findings) {
    out +=
        std::string(recordname) + (f.error ? ": error: " : ": warning: ") + f.text + "\n";
    errors += f.error ? 1 : 0;
  }
  int inuse = holesinuse(rec);
  return out + recordname + ": " + noneorplural(size_t(inuse), "hole", "holes") +
         " in use, " + noneorplural(errors, "error", "errors") + ", " +
         noneorplural(findings.size() - errors, "warning", "warnings") + "\n";
}
