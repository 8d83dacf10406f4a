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
    // In order of distance (an insertion: a few holes, or those of chains,
    // which come in that order).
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
  m.carriagesteps = 0;
  m.carriageus = 0;
  int64_t at = m.from;
  for (int i = 0; i < m.count; i++) {
    uint64_t steps = stepsbetween(at, m.at[i]);
    m.carriagesteps += steps;
    m.carriageus += planmoveus(steps, w->carriage);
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
  if (!w->chained) {
    plan->punches = plan->notepunches = plan->punched;
  }
  if (plan->longest > 0) {
    // When the longest chain's note-on came, from the start again.
    midicursor c;
    uint64_t tick = plan->longestat.tick;
    plan->longestat = whenat(*w->song, &c, tick, midiunits(*w->song, &c, tick));
  }
  plan->rollersteps = plan->increments * w->steps;
  // The roller feeds the leader and the trailer too, a move each.
  const machinesizes sizes = plansizes(w->opt);
  plan->leadersteps = planfeed(sizes.leader, sizes);
  plan->trailersteps = planfeed(sizes.trailer, sizes);
  plantime t = plantimeof(w->rec, sizes, plan->increments, plan->punches,
                          plan->carriageus, plan->leadersteps, plan->trailersteps);
  plan->rollerus = t.rollerus;
  plan->punchus = t.punchus;
  plan->totalus = t.totalus;
  if (plan->noteons > 0) {
    plan->beats = beatsof(*w->song, plan->lasttick, plan->increment);
  }
}

// A hole used for the first time: the holes' reach across takes it.
void use(planwalk *w, int k) {
  planresult *plan = &w->plan;
  planwalk::holestate &h = w->hole[size_t(k)];
  if (!h.used) {
    int64_t d = w->distance[k];
    plan->nearest = plan->holesused == 0 ? d : std::min(plan->nearest, d);
    plan->farthest = plan->holesused == 0 ? d : std::max(plan->farthest, d);
    plan->holesused++;
    h.used = true;
  }
}

// The failure of a roll longer than 2^64 - 1 roller steps, at tick; true
// when inc makes one.
bool toolong(planwalk *w, midiwide inc, uint64_t tick) {
  if ((inc + 1) * w->steps <= stepslimit) {
    return false;
  }
  w->why = "tick " + number(tick) + ": more than " + number(stepslimit) +
           " roller steps from the start of the roll";
  w->failed = true;
  return true;
}

// A chain begun: it takes its place among the chains in use by its hole's
// distance from the edge (after one on the same hole), so that an
// increment's punches are given out across the roll, as the carriage
// takes them.
void chainpush(planwalk *w, int c) {
  std::vector<int> &in = w->soonest;
  const int64_t d = w->distance[w->chains[size_t(c)].hole];
  size_t at = in.size();
  in.push_back(c);
  for (; at > 0 && w->distance[w->chains[size_t(in[at - 1])].hole] > d; at--) {
    in[at] = in[at - 1];
  }
  in[at] = c;
  w->nextpunch = std::min(w->nextpunch, w->chains[size_t(c)].next);
}

// Ends chain c, whose hole is struck again in increment inc, at its last
// punch at least the minimum repeat before inc, but never before its first.
void chaincut(planwalk *w, int c, uint64_t inc) {
  planchain &ch = w->chains[size_t(c)];
  const uint64_t repeat = w->opt.minrepeat, every = w->opt.chain;
  uint64_t end = ch.open ? UINT64_MAX : ch.end;
  if (inc - ch.first < repeat) {
    end = ch.first;  // struck again too soon: its first punch alone
  } else if (inc - repeat < end) {
    end = inc - repeat;
  }
  end = ch.first + (end - ch.first) / every * every;
  ch.end = end;
  ch.open = false;
}

// Ends the chain of hole k, no longer held, at the increment before the
// release in inc (its first at least).
void chainrelease(planwalk *w, int k, uint64_t inc) {
  planwalk::holestate &h = w->hole[size_t(k)];
  if (h.chain >= 0) {
    planchain &ch = w->chains[size_t(h.chain)];
    ch.end = inc > ch.first ? inc - 1 : ch.first;
    ch.open = false;
  }
}

// A strike on hole k in increment inc, at tick (a time of units) with
// chains: of a note-on of note, or of a press of pedal (note -1). As for a
// note struck, merged into the chain begun in inc, too close when the
// hole's last chain began fewer than the minimum repeat before, else a new
// chain, the hole's last chain ended early enough to leave the minimum
// repeat. A held note or a pedal holds the hole while it is down; with
// holds, *held says whether this one does (it may be left out). True with
// *step set for a finding.
bool strike(planwalk *w, int k, uint64_t inc, int note, int pedal, uint64_t tick,
            midiwide units, bool holds, bool *held, planstep *step) {
  const planoptions &opt = w->opt;
  planresult *plan = &w->plan;
  planwalk::holestate &h = w->hole[size_t(k)];
  *held = false;
  auto found = [&](plankind kind, uint64_t gap) {
    step->kind = planfound;
    step->finding = {kind, k, note, inc, gap, whenat(*w->song, &w->cursor, tick, units),
                     pedal};
  };
  if (h.punched && h.increment == inc) {
    // The chain begun in this increment holds on (a press of a pedal lets
    // it go on unsaid).
    planchain &ch = w->chains[size_t(h.chain)];
    if (holds) {
      h.holding++;
      ch.open = true;
      *held = true;
    }
    if (pedal >= 0) {
      return false;
    }
    plan->merged++;
    ch.kind = planmerged;
    found(planmerged, 0);
    return true;
  }
  plankind kind = planpunch;
  bool close = h.punched && inc - h.increment < opt.minrepeat;
  if (close) {
    kind = planclose;
    (pedal >= 0 ? plan->pedalclose[pedal] : plan->close)++;
    found(planclose, inc - h.increment);
    if (opt.leaveclose) {
      return true;
    }
  }
  if (h.chain >= 0) {
    chaincut(w, h.chain, inc);
  }
  int c;
  if (!w->unused.empty()) {
    c = w->unused.back();
    w->unused.pop_back();
  } else {
    c = int(w->chains.size());
    w->chains.push_back(planchain{});
  }
  w->chains[size_t(c)] = {inc, inc, inc, tick, 0, k, note, pedal, kind, holds};
  chainpush(w, c);
  h.chain = c;
  h.begun = w->chainsbegun++;
  h.punched = true;
  h.increment = inc;
  if (holds) {
    h.holding++;
    *held = true;
  }
  if (pedal >= 0) {
    plan->presses[pedal]++;
  } else {
    plan->punched++;
  }
  use(w, k);
  return close;
}

// Plans the note-on n. True with *step set when it is a step of the walk (a
// finding); false when it is not one (a punch, kept in pending or in its
// chain, a missing note-on or one on a channel left out) or the walk failed.
bool plannoteon(planwalk *w, const midinoteon &n, planstep *step) {
  const midisong &song = *w->song;
  const planoptions &opt = w->opt;
  planresult *plan = &w->plan;
  if (!fitcounts(opt.channel, n.channel)) {
    return false;
  }
  plan->noteons++;
  plan->lasttick = n.tick;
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
  if (toolong(w, wide, n.tick)) {
    return false;
  }
  uint64_t inc = uint64_t(wide);

  // The hole punched (or struck) longest ago (never counts as longest), the
  // lowest on a tie; with chains, of two begun in one increment the one
  // begun first, as a note-off lets go.
  int k = 0;
  for (int i = 0; i < w->holesofcount[target]; i++) {
    int c = w->holesof[target][i];
    const planwalk::holestate &h = w->hole[size_t(c)];
    const planwalk::holestate &best = w->hole[size_t(k)];
    if (k == 0 || (best.punched && (!h.punched || h.increment < best.increment ||
                                    (w->chained && h.increment == best.increment &&
                                     h.begun < best.begun)))) {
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

  if (w->chained) {
    bool held;
    bool found = strike(w, k, inc, target, -1, n.tick, units, plan->held, &held, step);
    if (held) {
      w->sounding[n.channel][n.note]++;
    }
    return found;
  }
  if (h.punched && h.increment == inc) {
    plan->merged++;
    w->pending[h.pending].kind = planmerged;
    step->kind = planfound;
    step->finding = {planmerged, k, target, inc, 0, at(), -1};
    return true;
  }
  plankind kind = planpunch;
  bool close = h.punched && inc - h.increment < opt.minrepeat;
  if (close) {
    kind = planclose;
    plan->close++;
    step->kind = planfound;
    step->finding = {planclose, k, target, inc, inc - h.increment, at(), -1};
    if (opt.leaveclose) {
      return true;
    }
  }
  h.punched = true;
  h.increment = inc;
  h.pending = w->pendingcount;
  w->pending[w->pendingcount++] = {inc, k, target, kind, n.tick, true, true, -1};
  plan->punched++;
  plan->increments = inc + 1;
  use(w, k);
  return close;
}

// The increment of the event the walk has read; false after the failure of
// one past the longest roll.
bool eventat(planwalk *w, uint64_t *inc) {
  midiwide wide = planincrementof(w->nextunits, w->perincrement);
  if (toolong(w, wide, w->nextevent.tick)) {
    return false;
  }
  *inc = uint64_t(wide);
  return true;
}

// The event read, once the punches it can no longer change are given out:
// a note-on, a held note's note-off, a pedal's change. True with *step set
// for a finding.
bool planevent(planwalk *w, planstep *step) {
  const midievent &e = w->nextevent;
  planresult *plan = &w->plan;
  if (e.kind == midion) {
    midinoteon n{e.tick, e.channel, e.data};
    return plannoteon(w, n, step);
  }
  uint64_t inc;
  if (e.kind == midioff) {
    // Of the holes of its note that are held, the one whose chain began
    // longest ago is let go (of two begun in one increment, the one begun
    // first, not the lower: an arranged song, whose note-offs cannot say
    // which of a note's holes they let go, plays the same roll).
    uint32_t &sounding = w->sounding[e.channel][e.data];
    if (sounding == 0 || !eventat(w, &inc)) {
      return false;
    }
    sounding--;
    int target = w->to[e.data], k = 0;
    for (int i = 0; i < w->holesofcount[target]; i++) {
      int c = w->holesof[target][i];
      const planwalk::holestate &h = w->hole[size_t(c)];
      if (h.holding > 0 && (k == 0 || h.begun < w->hole[size_t(k)].begun)) {
        k = c;
      }
    }
    if (k != 0 && --w->hole[size_t(k)].holding == 0) {
      chainrelease(w, k, inc);
    }
    return false;
  }
  // A pedal: down at 64 and above.
  const int p = e.pedal, k = plan->pedalhole[p];
  bool down = e.data >= midipedaldown;
  if (down == w->pedaldown[p] || !eventat(w, &inc)) {
    return false;
  }
  w->pedaldown[p] = down;
  if (down) {
    return strike(w, k, inc, -1, p, e.tick, w->nextunits, true, &w->pedalholds[p], step);
  }
  if (w->pedalholds[p]) {
    w->pedalholds[p] = false;
    if (--w->hole[size_t(k)].holding == 0) {
      chainrelease(w, k, inc);
    }
  }
  return false;
}

// Whether the walk keeps event e: a note-on on a channel kept, a note-off
// there with held notes, a change of a pedal with a hole on its channel.
bool kept(const planwalk *w, const midievent &e) {
  if (e.kind == midipedal) {
    return w->plan.pedalhole[e.pedal] != 0 && e.channel == w->pedalchannel;
  }
  return fitcounts(w->opt.channel, e.channel) && (e.kind == midion || w->plan.held);
}

// Gives out the punches of the chains in increment inc into pending, across
// the roll from the edge, each chain's next punch then every --chain
// increments on, until its last.
void chainsgive(planwalk *w, uint64_t inc) {
  planresult *plan = &w->plan;
  size_t kept = 0;
  w->nextpunch = UINT64_MAX;
  for (size_t i = 0; i < w->soonest.size(); i++) {
    int c = w->soonest[i];
    planchain &ch = w->chains[size_t(c)];
    if (ch.next != inc) {
      w->soonest[kept++] = c;
      w->nextpunch = std::min(w->nextpunch, ch.next);
      continue;
    }
    if (plan->punches == planpunchlimit) {
      w->why = "increment " + number(inc) + ": more than " + number(planpunchlimit) +
               " punches on the roll";
      w->failed = true;
      return;
    }
    bool last = !ch.open && inc + w->opt.chain > ch.end;
    w->pending[w->pendingcount++] = {
        inc,     ch.hole,         ch.note, inc == ch.first ? ch.kind : planpunch,
        ch.tick, inc == ch.first, last,    ch.pedal};
    ch.punches++;
    plan->punches++;
    (ch.pedal >= 0 ? plan->pedalpunches[ch.pedal] : plan->notepunches)++;
    plan->increments = inc + 1;
    if (!last) {
      ch.next = inc + w->opt.chain;
      w->soonest[kept++] = c;
      w->nextpunch = std::min(w->nextpunch, ch.next);
      continue;
    }
    if (ch.pedal < 0 && plan->held && ch.punches > plan->longest) {
      plan->longest = ch.punches;
      plan->longesthole = ch.hole;
      plan->longestnote = ch.note;
      plan->longestat.tick = ch.tick;
    }
    if (w->hole[size_t(ch.hole)].chain == c) {
      w->hole[size_t(ch.hole)].chain = -1;
    }
    w->unused.push_back(c);
  }
  w->soonest.resize(kept);
}

// The walk's next step with chains: the events one by one, each increment's
// punches and its motion once the event read lies lag increments past it,
// the rest once every event is read.
planstepkind chainednext(planwalk *w, planstep *step) {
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
      if (!w->moved) {
        move(w);
        w->moved = true;
        step->kind = planmoved;
        step->motion = &w->motion;
        return planmoved;
      }
      w->flushing = w->moved = false;
      w->pendingcount = w->pendinggiven = 0;
    }
    if (w->ended) {
      return step->kind = planended;
    }
    // The soonest increment with punches, when nothing to come can change
    // them.
    if (!w->soonest.empty()) {
      uint64_t inc = w->nextpunch;
      if (w->ending || (w->nextheld && w->nextincrement >= w->lag &&
                        inc <= w->nextincrement - w->lag)) {
        chainsgive(w, inc);
        w->flushing = true;
        continue;
      }
    }
    if (w->ending) {
      finish(w);
      w->ended = true;
      continue;
    }
    if (!w->nextheld) {
      if (!midinextevent(*w->song, &w->noteons, &w->nextevent)) {
        // A note never let go is held to the song's last event kept.
        for (int k = 1; k <= holecount; k++) {
          if (w->hole[k].holding > 0 && !toolong(w, w->lastincrement, w->lasttick)) {
            chainrelease(w, k, w->lastincrement + 1);
          }
        }
        w->ending = true;
        continue;
      }
      if (!kept(w, w->nextevent)) {
        continue;
      }
      w->nextunits = midiunits(*w->song, &w->cursor, w->nextevent.tick);
      midiwide inc = planincrementof(w->nextunits, w->perincrement);
      w->nextincrement = inc > stepslimit ? UINT64_MAX : uint64_t(inc);
      w->lastincrement = w->nextincrement;
      w->lasttick = w->nextevent.tick;
      w->nextheld = true;
      continue;
    }
    w->nextheld = false;
    if (planevent(w, step)) {
      return planfound;
    }
  }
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
  // The pedals' holes play no note.
  plan->held = planheld(opt);
  w->chained = plan->held;
  for (int p = 0; p < midipedals; p++) {
    plan->pedalhole[p] = planpedalhole(opt, rec, p);
    w->chained = w->chained || plan->pedalhole[p] != 0;
  }
  std::fill(std::begin(w->distance), std::end(w->distance), 0);
  for (int k = 1; k <= inuse; k++) {
    w->distance[k] = longat(rec, holedistanceat(k));
    int note = rec[holenoteat(k)];
    if (note < midinotes && k != plan->pedalhole[0] && k != plan->pedalhole[1]) {
      w->holesof[note][w->holesofcount[note]++] = uint8_t(k);
    }
  }
  targets(w->holesofcount, opt, w->to, w->folded);

  w->steps = uint64_t(longat(rec, rollersteps));
  plan->increment =
      opt.increment != 0 ? opt.increment : uint64_t(longat(rec, incrementtime));
  w->unit = midiunit(song);
  w->perincrement = midiwide(w->unit) * plan->increment;
  planwalk::holestate blank{};
  blank.chain = -1;
  std::fill(std::begin(w->hole), std::end(w->hole), blank);
  w->chainsbegun = 0;
  std::fill(std::begin(w->notes), std::end(w->notes), plannote{});
  w->noteons = midieventwalk{};
  w->cursor = midicursor{};
  w->shortestgap = 0;
  w->carriageat = longat(rec, baseline);
  w->carriage = planramp(rec, plansizes(opt), false);
  w->pendingcount = w->pendinggiven = 0;
  w->flushing = w->moved = w->nextheld = false;
  w->ended = w->failed = false;
  w->lag = opt.minrepeat + opt.chain;
  w->pedalchannel = fitpedalchannel(planfitpart(opt), rec);
  std::fill(std::begin(w->pedaldown), std::end(w->pedaldown), false);
  std::fill(std::begin(w->pedalholds), std::end(w->pedalholds), false);
  for (auto &channel : w->sounding) {
    std::fill(std::begin(channel), std::end(channel), 0);
  }
  w->chains.clear();
  w->unused.clear();
  w->soonest.clear();
  w->nextpunch = UINT64_MAX;
  w->lastincrement = w->lasttick = 0;
  w->nextincrement = 0;
  w->ending = false;
}

planstepkind plannext(planwalk *w, planstep *step) {
  if (w->chained) {
    return chainednext(w, step);
  }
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

ramp planramp(const unsigned char *rec, const machinesizes &s, bool roller) {
  const sizeramp &r = roller ? s.rollerramp : s.carriageramp;
  return rampmake(longat(rec, roller ? rollersteptime : carriagesteptime),
                  int64_t(r.startus), sizesaccel(s, roller), 1000000);
}

midiwide planmoveus(uint64_t steps, const ramp &r) {
  // The ramps are the same for any move long enough for both.
  const uint64_t longest = uint64_t(1) << 62;
  return midiwide(steps) * uint64_t(r.top) +
         uint64_t(rampextra(r, int64_t(steps < longest ? steps : longest)));
}

plantime plantimeof(const unsigned char *rec, const machinesizes &s, uint64_t increments,
                    uint64_t punches, midiwide carriageus, uint64_t leadersteps,
                    uint64_t trailersteps) {
  plantime t;
  const ramp roller = planramp(rec, s, true);
  t.rollerus =
      midiwide(increments) * planmoveus(uint64_t(longat(rec, rollersteps)), roller) +
      planmoveus(leadersteps, roller) + planmoveus(trailersteps, roller);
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
  return plan.missing == 0 && plan.merged == 0 && plan.close == 0 &&
         plan.pedalclose[0] == 0 && plan.pedalclose[1] == 0;
}

fitoptions planfitpart(const planoptions &opt) {
  fitoptions fo;
  fo.transpose = opt.transpose;
  fo.channel = opt.channel;
  fo.pedalhole[0] = opt.sizes.sustainhole;
  fo.pedalhole[1] = opt.sizes.softhole;
  return fo;
}

int planpedalhole(const planoptions &opt, const unsigned char *rec, int pedal) {
  return fitpedalhole(planfitpart(opt), rec, pedal);
}
