#include "plan.h"

#include <algorithm>
#include <cstdio>

#include "record.h"
#include "reporttext.h"

namespace {

const int lowestsounding = -fitspan;  // a note transposed, from -24 to 151
const int soundings = midinotes + 2 * fitspan;

const midiwide stepslimit = midiwide(UINT64_MAX);  // roller steps a roll may have

// The units from the start, at the nearest millisecond.
uint64_t milliseconds(midiwide units, uint64_t unit) {
  return uint64_t((2 * units + 1000 * midiwide(unit)) / (2000 * midiwide(unit)));
}

planwhen whenat(const midisong &song, midicursor *cursor, uint64_t tick, midiwide units) {
  planwhen w{tick, milliseconds(units, midiunit(song)), false, 0, 0};
  w.barknown = midibarbeatat(song, cursor, tick, &w.bar, &w.beat);
  return w;
}

// Where the holes punched in one increment lie, for the carriage.
struct span {
  bool any;
  int64_t lo, hi;
};

// The carriage at *at goes to the nearer end of the increment's holes (the
// one nearer the edge on a tie), then across to the other end.
uint64_t carriage(const span &s, int64_t *at) {
  uint64_t tolo = uint64_t(std::abs(*at - s.lo)), tohi = uint64_t(std::abs(*at - s.hi));
  uint64_t across = uint64_t(s.hi - s.lo);
  if (tolo <= tohi) {
    *at = s.hi;
    return tolo + across;
  }
  *at = s.lo;
  return tohi + across;
}

// Where each note goes before transposing: the note whose holes punch it
// (folded or not), or -1. *folded tells the ones moved by octaves.
void targets(const std::vector<int> *holesof, const planoptions &opt, int *to,
             bool *folded) {
  auto has = [holesof](int n) { return n >= 0 && n < midinotes && !holesof[n].empty(); };
  for (int n = 0; n < midinotes; n++) {
    int t = n + opt.transpose;
    to[n] = has(t) ? t : -1;
    folded[n] = false;
    for (int k = 12; opt.fold && to[n] < 0 && (t - k >= 0 || t + k < midinotes);
         k += 12) {
      if (has(t - k)) {
        to[n] = t - k;
      } else if (has(t + k)) {
        to[n] = t + k;
      }
      folded[n] = to[n] >= 0;
    }
  }
}

}  // namespace

bool plansong(const midisong &song, const unsigned char *rec, const planoptions &opt,
              planresult *plan, std::string *why) {
  *plan = planresult{};
  plan->fit = fitsong(song, rec, planfitpart(opt));

  int inuse = holesinuse(rec);
  std::vector<int> holesof[midinotes];
  for (int k = 1; k <= inuse; k++) {
    int note = rec[holenoteat(k)];
    if (note < midinotes) {
      holesof[note].push_back(k);
    }
  }
  int to[midinotes];
  bool folded[midinotes];
  targets(holesof, opt, to, folded);

  const uint64_t steps = uint64_t(longat(rec, rollersteps));
  plan->increment =
      opt.increment != 0 ? opt.increment : uint64_t(longat(rec, incrementtime));
  const uint64_t unit = midiunit(song);
  const midiwide perincrement = midiwide(unit) * plan->increment;

  // Each hole's last note-on and last punch.
  struct holestate {
    bool struck, punched;
    midiwide units;      // of the last note-on
    uint64_t increment;  // of the last punch
    size_t punch;        // its index in plan->punches
  };
  std::vector<holestate> hole(size_t(holecount) + 1, holestate{});
  std::vector<plannote> notes(soundings);  // missing or folded, by note as transposed
  span now{false, 0, 0};
  uint64_t nowincrement = 0;
  int64_t at = longat(rec, baseline);
  midicursor cursor;
  midiwide shortestgap = 0;

  for (const midinoteon &n : song.noteonlist) {
    if (!fitcounts(opt.channel, n.channel)) {
      continue;
    }
    plan->noteons++;
    midiwide units = midiunits(song, &cursor, n.tick);
    planwhen w = whenat(song, &cursor, n.tick, units);
    int sounding = n.note + opt.transpose;
    plannote &byname = notes[size_t(sounding - lowestsounding)];
    int target = to[n.note];
    if (target < 0 || folded[n.note]) {
      if (byname.count == 0) {
        byname = {sounding, target < 0 ? sounding : target, 0, w};
      }
      byname.count++;
      if (target < 0) {
        plan->missing++;
        continue;
      }
      plan->folded++;
    }

    midiwide wide = planincrementof(units, perincrement);
    if ((wide + 1) * steps > stepslimit) {
      *why = "tick " + number(n.tick) + ": more than " + number(stepslimit) +
             " roller steps from the start of the roll";
      return false;
    }
    uint64_t inc = uint64_t(wide);

    // The hole punched longest ago (never counts as longest), the lowest on a
    // tie.
    int k = 0;
    for (int c : holesof[target]) {
      const holestate &h = hole[size_t(c)];
      const holestate &best = hole[size_t(k)];
      if (k == 0 || (best.punched && (!h.punched || h.increment < best.increment))) {
        k = c;
      }
    }
    holestate &h = hole[size_t(k)];
    if (h.struck && (!plan->shortest.found || units - h.units < shortestgap)) {
      shortestgap = units - h.units;
      plan->shortest = {
          true, k, target, milliseconds(shortestgap, unit), inc - h.increment, w};
    }
    h.struck = true;
    h.units = units;

    if (h.punched && h.increment == inc) {
      plan->merged++;
      plan->findings.push_back({planmerged, k, target, inc, 0, w});
      plan->punches[h.punch].kind = planmerged;
      continue;
    }
    plankind kind = planpunch;
    if (h.punched && inc - h.increment < opt.minrepeat) {
      kind = planclose;
      plan->close++;
      plan->findings.push_back({planclose, k, target, inc, inc - h.increment, w});
    }
    h.punched = true;
    h.increment = inc;
    h.punch = plan->punches.size();
    plan->punches.push_back({inc, k, kind});
    plan->punched++;

    int64_t d = longat(rec, holedistanceat(k));
    if (now.any && nowincrement != inc) {
      plan->carriagesteps += carriage(now, &at);
      now.any = false;
    }
    nowincrement = inc;
    now.lo = now.any ? std::min(now.lo, d) : d;
    now.hi = now.any ? std::max(now.hi, d) : d;
    now.any = true;
  }
  if (now.any) {
    plan->carriagesteps += carriage(now, &at);
  }

  for (const plannote &m : notes) {
    if (m.count > 0) {
      (m.note == m.to ? plan->missingnotes : plan->foldednotes).push_back(m);
    }
  }
  std::vector<bool> used(size_t(holecount) + 1);
  for (const planhole &p : plan->punches) {
    int64_t d = longat(rec, holedistanceat(p.hole));
    if (!used[size_t(p.hole)]) {
      plan->nearest = plan->holesused == 0 ? d : std::min(plan->nearest, d);
      plan->farthest = plan->holesused == 0 ? d : std::max(plan->farthest, d);
      plan->holesused++;
      used[size_t(p.hole)] = true;
    }
  }
  plan->increments = plan->punches.empty() ? 0 : plan->punches.back().increment + 1;
  plan->rollersteps = plan->increments * steps;
  plan->rollerus = midiwide(plan->rollersteps) * uint64_t(longat(rec, rollersteptime));
  plan->punchus = midiwide(plan->punched) * uint64_t(longat(rec, punchtime));
  plan->carriageus =
      midiwide(plan->carriagesteps) * uint64_t(longat(rec, carriagesteptime));
  plan->totalus = plan->rollerus + plan->punchus + plan->carriageus;
  return true;
}

bool planclean(const planresult &plan) {
  return plan.missing == 0 && plan.merged == 0 && plan.close == 0;
}

fitoptions planfitpart(const planoptions &opt) {
  fitoptions fo;
  fo.transpose = opt.transpose;
  fo.channel = opt.channel;
  return fo;
}
