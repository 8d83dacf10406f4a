#include "plan.h"

#include <algorithm>
#include <cstdio>

#include "record.h"
#include "reporttext.h"

namespace {

const int lowestsounding = -fitspan;  // a note transposed, from -24 to 151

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

uint64_t stepsbetween(int64_t a, int64_t b) {
  return uint64_t(a > b ? a - b : b - a);
}

// The motion of the increment whose punches are pending, the carriage
// standing at w->carriageat: its holes from the edge out, then from the
// nearer end of them (the one nearer the edge on a tie) across to the other;
// its moves' steps and time. The plan's figures take it, and the carriage
// stands at its last hole.
void move(planwalk *w) {
  planmotion &m = w->motion;
  m.increment = w->pending[0].increment;
  m.count = w->pendingcount;
  m.from = w->carriageat;
  for (int i = 0; i < m.count; i++) {
    // In order of distance (an insertion: a few holes).
    planhole p = w->pending[i];
    int64_t d = w->distance[p.hole];
    int j = i;
    for (; j > 0 && m.at[j - 1] > d; j--) {
      m.punch[j] = m.punch[j - 1];
      m.at[j] = m.at[j - 1];
    }
    m.punch[j] = p;
    m.at[j] = d;
  }
  if (stepsbetween(m.from, m.at[m.count - 1]) < stepsbetween(m.from, m.at[0])) {
    std::reverse(m.punch, m.punch + m.count);
    std::reverse(m.at, m.at + m.count);
  }
  const int64_t steptime = w->steptime;
  m.carriagesteps = 0;
  m.carriageus = 0;
  int64_t at = m.from;
  for (int i = 0; i < m.count; i++) {
    uint64_t steps = stepsbetween(at, m.at[i]);
    m.carriagesteps += steps;
    m.carriageus += planmoveus(steps, steptime);
    at = m.at[i];
  }
  w->carriageat = at;
  w->plan.carriagesteps += m.carriagesteps;
  w->plan.carriageus += m.carriageus;
}

// Where each note goes before transposing: the note whose holes punch it
// (folded or not), or -1. *folded tells the ones moved by octaves.
void targets(const int *holesofcount, const planoptions &opt, int *to, bool *folded) {
  auto has = [holesofcount](int n) {
    return n >= 0 && n < midinotes && holesofcount[n] > 0;
  };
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

// The end of the walk: the tables and the times.
void finish(planwalk *w) {
  planresult *plan = &w->plan;
  for (const plannote &m : w->notes) {
    if (m.count > 0) {
      (m.note == m.to ? plan->missingnotes : plan->foldednotes).push_back(m);
    }
  }
  plan->rollersteps = plan->increments * w->steps;
  // The roller feeds the leader and the trailer too, a move each.
  const machinesizes sizes = plansizes(w->opt);
  plan->leadersteps = planfeed(sizes.leader, sizes);
  plan->trailersteps = planfeed(sizes.trailer, sizes);
  plantime t = plantimeof(w->rec, plan->increments, plan->punched, plan->carriageus,
                          plan->leadersteps, plan->trailersteps);
  plan->rollerus = t.rollerus;
  plan->punchus = t.punchus;
  plan->totalus = t.totalus;
}

// Plans the note-on n. True with *step set when it is a step of the walk (a
// finding); false when it is not one (a punch, kept in pending, a missing
// note-on or one on a channel left out) or the walk failed.
bool plannoteon(planwalk *w, const midinoteon &n, planstep *step) {
  const midisong &song = *w->song;
  const planoptions &opt = w->opt;
  planresult *plan = &w->plan;
  if (!fitcounts(opt.channel, n.channel)) {
    return false;
  }
  plan->noteons++;
  midiwide units = midiunits(song, &w->cursor, n.tick);
  // When it came, worked out only for the note-ons that need it.
  bool whenknown = false;
  planwhen when{};
  auto at = [&]() {
    if (!whenknown) {
      when = whenat(song, &w->cursor, n.tick, units);
      whenknown = true;
    }
    return when;
  };
  int sounding = n.note + opt.transpose;
  plannote &byname = w->notes[size_t(sounding - lowestsounding)];
  int target = w->to[n.note];
  if (target < 0 || w->folded[n.note]) {
    if (byname.count == 0) {
      byname = {sounding, target < 0 ? sounding : target, 0, at()};
    }
    byname.count++;
    if (target < 0) {
      plan->missing++;
      return false;
    }
    plan->folded++;
  }

  midiwide wide = planincrementof(units, w->perincrement);
  if ((wide + 1) * w->steps > stepslimit) {
    w->why = "tick " + number(n.tick) + ": more than " + number(stepslimit) +
             " roller steps from the start of the roll";
    w->failed = true;
    return false;
  }
  uint64_t inc = uint64_t(wide);

  // The hole punched longest ago (never counts as longest), the lowest on a
  // tie.
  int k = 0;
  for (int i = 0; i < w->holesofcount[target]; i++) {
    int c = w->holesof[target][i];
    const planwalk::holestate &h = w->hole[size_t(c)];
    const planwalk::holestate &best = w->hole[size_t(k)];
    if (k == 0 || (best.punched && (!h.punched || h.increment < best.increment))) {
      k = c;
    }
  }
  planwalk::holestate &h = w->hole[size_t(k)];
  if (h.struck && (!plan->shortest.found || units - h.units < w->shortestgap)) {
    w->shortestgap = units - h.units;
    plan->shortest = {
        true, k, target, milliseconds(w->shortestgap, w->unit), inc - h.increment, at()};
  }
  h.struck = true;
  h.units = units;

  if (h.punched && h.increment == inc) {
    plan->merged++;
    w->pending[h.pending].kind = planmerged;
    step->kind = planfound;
    step->finding = {planmerged, k, target, inc, 0, at()};
    return true;
  }
  plankind kind = planpunch;
  bool close = h.punched && inc - h.increment < opt.minrepeat;
  if (close) {
    kind = planclose;
    plan->close++;
    step->kind = planfound;
    step->finding = {planclose, k, target, inc, inc - h.increment, at()};
    if (opt.leaveclose) {
      return true;
    }
  }
  h.punched = true;
  h.increment = inc;
  h.pending = w->pendingcount;
  w->pending[w->pendingcount++] = {inc, k, target, kind, n.tick};
  plan->punched++;
  plan->increments = inc + 1;

  if (!h.used) {
    int64_t d = w->distance[k];
    plan->nearest = plan->holesused == 0 ? d : std::min(plan->nearest, d);
    plan->farthest = plan->holesused == 0 ? d : std::max(plan->farthest, d);
    plan->holesused++;
    h.used = true;
  }
  return close;
}

}  // namespace

void planbegin(planwalk *w, const midisong &song, const unsigned char *rec,
               const planoptions &opt) {
  w->plan = planresult{};
  w->why.clear();
  w->song = &song;
  w->rec = rec;
  w->opt = opt;
  planresult *plan = &w->plan;
  plan->fit = fitsong(song, rec, planfitpart(opt));

  std::fill(std::begin(w->holesofcount), std::end(w->holesofcount), 0);
  int inuse = holesinuse(rec);
  std::fill(std::begin(w->distance), std::end(w->distance), 0);
  for (int k = 1; k <= inuse; k++) {
    w->distance[k] = longat(rec, holedistanceat(k));
    int note = rec[holenoteat(k)];
    if (note < midinotes) {
      w->holesof[note][w->holesofcount[note]++] = uint8_t(k);
    }
  }
  targets(w->holesofcount, opt, w->to, w->folded);

  w->steps = uint64_t(longat(rec, rollersteps));
  plan->increment =
      opt.increment != 0 ? opt.increment : uint64_t(longat(rec, incrementtime));
  w->unit = midiunit(song);
  w->perincrement = midiwide(w->unit) * plan->increment;
  std::fill(std::begin(w->hole), std::end(w->hole), planwalk::holestate{});
  std::fill(std::begin(w->notes), std::end(w->notes), plannote{});
  w->noteons = midieventwalk{};
  w->cursor = midicursor{};
  w->shortestgap = 0;
  w->carriageat = longat(rec, baseline);
  w->steptime = longat(rec, carriagesteptime);
  w->pendingcount = w->pendinggiven = 0;
  w->flushing = w->moved = w->nextheld = false;
  w->ended = w->failed = false;
}

planstepkind plannext(planwalk *w, planstep *step) {
  for (;;) {
    if (w->failed) {
      return step->kind = planfailed;
    }
    if (w->flushing) {
      if (w->pendinggiven < w->pendingcount) {
        step->kind = planpunched;
        step->punch = w->pending[w->pendinggiven++];
        return planpunched;
      }
      if (w->pendingcount > 0 && !w->moved) {
        move(w);
        w->moved = true;
        step->kind = planmoved;
        step->motion = &w->motion;
        return planmoved;
      }
      w->flushing = w->moved = false;
      w->pendingcount = w->pendinggiven = 0;
      if (!w->nextheld) {
        finish(w);
        w->ended = true;
      }
    }
    if (w->ended) {
      return step->kind = planended;
    }
    midinoteon n;
    if (w->nextheld) {
      n = w->next;
      w->nextheld = false;
    } else if (!midinextnoteon(*w->song, &w->noteons, &n)) {
      w->flushing = true;  // the last increment's punches, then the end
      continue;
    }
    // A note-on past the increment of the punches pending: they are given
    // out first, their kinds final.
    if (w->pendingcount > 0 && fitcounts(w->opt.channel, n.channel) &&
        w->to[n.note] >= 0) {
      midiwide units = midiunits(*w->song, &w->cursor, n.tick);
      if (planincrementof(units, w->perincrement) != w->pending[0].increment) {
        w->next = n;
        w->nextheld = true;
        w->flushing = true;
        continue;
      }
    }
    if (plannoteon(w, n, step)) {
      return planfound;
    }
  }
}

bool plansong(const midisong &song, const unsigned char *rec, const planoptions &opt,
              planresult *plan, std::string *why) {
  planwalk *w = new planwalk;
  planbegin(w, song, rec, opt);
  planstep step;
  planstepkind k;
  while ((k = plannext(w, &step)) != planended && k != planfailed) {
  }
  bool ok = k == planended;
  if (ok) {
    *plan = w->plan;
  } else {
    *why = w->why;
  }
  delete w;
  return ok;
}

midiwide planmoveus(uint64_t steps, int64_t steptime) {
  return midiwide(steps) * uint64_t(steptime);
}

plantime plantimeof(const unsigned char *rec, uint64_t increments, uint64_t punches,
                    midiwide carriageus, uint64_t leadersteps, uint64_t trailersteps) {
  plantime t;
  const int64_t steptime = longat(rec, rollersteptime);
  t.rollerus =
      midiwide(increments) * planmoveus(uint64_t(longat(rec, rollersteps)), steptime) +
      planmoveus(leadersteps, steptime) + planmoveus(trailersteps, steptime);
  t.punchus = midiwide(punches) * uint64_t(longat(rec, punchtime));
  t.carriageus = carriageus;
  t.totalus = t.rollerus + t.punchus + t.carriageus;
  return t;
}

uint64_t planminrepeatof(uint64_t bridge, uint64_t hole, midiwide length) {
  // Too close when gap x length - hole < bridge, that is gap < (bridge +
  // hole) / length: for whole gaps, below its ceiling.
  midiwide k = (midiwide(bridge) + hole + length - 1) / length;
  return k > planlimit ? planlimit : k < 1 ? 1 : uint64_t(k);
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
