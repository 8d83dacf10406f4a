#include "check.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "midi.h"
#include "record.h"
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

std::string count(size_t n, const char *what) {
  return n == 0 ? std::string("no ") + what + "s"
                : std::to_string(n) + " " + what + (n == 1 ? "" : "s");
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

}  // namespace

std::vector<finding> checkrecord(const unsigned char *rec) {
  checker c;
  for (const setting &s : settings) {
    int64_t v = shownvalue(s, 0, rec);
    if (!editoraccepts(s, v)) {
      c.errors.push_back({true, std::string(s.key) + " " + std::to_string(v) +
                                    " is outside " + s.range});
    }
  }

  int inuse = holesinuse(rec);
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
      goodnotes.push_back(k);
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

  std::vector<finding> all = c.errors;
  all.insert(all.end(), c.warnings.begin(), c.warnings.end());
  return all;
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
  return out + recordname + ": " + count(size_t(inuse), "hole") + " in use, " +
         count(errors, "error") + ", " + count(findings.size() - errors, "warning") +
         "\n";
}
