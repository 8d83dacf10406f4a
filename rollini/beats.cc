#include "beats.h"

#include <algorithm>

namespace {

// The nearest increment to a time, halves up, as the plan takes it.
midiwide nearest(midiwide units, midiwide per) {
  return (2 * units + per) / (2 * per);
}

// What a walk of the beats found, at one increment.
struct beatwalk {
  bool known = false;
  midiwide shortest = 0, longest = 0;
  // The length of the longest run of beats of one length one after the
  // other (the first on a tie), and the run the walk is in.
  midiwide common = 0, runlength = 0;
  uint64_t commoncount = 0, runcount = 0;
  beatgaps gaps;
  bool any = false;
};

void addrun(beatwalk *w, midiwide start, midiwide length, uint64_t count, midiwide per) {
  beatgaps g = beatrun(start, length, count, per);
  bool whole = g.fewest == g.most && midiwide(g.fewest) == nearest(length, per);
  if (!w->any) {
    w->runlength = length;
    w->shortest = w->longest = length;
    w->gaps = g;
    w->gaps.even = whole;
    w->any = true;
  } else {
    w->shortest = std::min(w->shortest, length);
    w->longest = std::max(w->longest, length);
    w->gaps.fewest = std::min(w->gaps.fewest, g.fewest);
    w->gaps.most = std::max(w->gaps.most, g.most);
    w->gaps.even = w->gaps.even && whole;
  }
  w->runcount = w->runlength == length ? w->runcount + count : count;
  w->runlength = length;
  if (w->runcount > w->commoncount) {
    w->common = length;
    w->commoncount = w->runcount;
  }
}

// The ticks of a beat of the note 1/2^denominator: false when it is no
// whole number of ticks.
bool beatticks(const midisong &song, int denominator, uint64_t *ticks) {
  uint64_t whole = 4 * uint64_t(song.ticksperquarter);
  if (whole % (uint64_t{1} << denominator) != 0) {
    return false;
  }
  *ticks = whole >> denominator;
  return true;
}

// The beats of song from the start to the first one after lasttick, in runs
// of one length: a run ends where the tempo or the time signature changes.
// A time signature starts a new bar, so the beat before it ends there.
beatwalk walk(const midisong &song, uint64_t lasttick, midiwide per) {
  beatwalk w;
  if (song.ticksperquarter == 0) {
    return w;
  }
  midicursor cursor;
  size_t tempo = 0, meter = 0;
  uint64_t b = 0, bt = uint64_t(song.ticksperquarter);
  midiwide at = midiunits(song, &cursor, 0);
  while (b <= lasttick) {
    if (meter < song.meters.size() && song.meters[meter].tick <= b) {
      int denominator = 2;
      while (meter < song.meters.size() && song.meters[meter].tick <= b) {
        denominator = song.meters[meter++].denominator;
      }
      if (!beatticks(song, denominator, &bt)) {
        return beatwalk();
      }
    }
    if (bt > UINT64_MAX - b) {
      break;  // the next beat lies past the last tick a song can have
    }
    while (tempo < song.tempos.size() && song.tempos[tempo].tick <= b) {
      tempo++;
    }
    uint64_t tt = tempo < song.tempos.size() ? song.tempos[tempo].tick : UINT64_MAX;
    uint64_t mt = meter < song.meters.size() ? song.meters[meter].tick : UINT64_MAX;
    // The beats still wanted, to the first after lasttick, and those of the
    // tempo in force at b before the next change.
    uint64_t want = std::min((lasttick - b) / bt + 1, (UINT64_MAX - b) / bt);
    uint64_t full = std::min(want, (std::min(tt, mt) - b) / bt);
    if (full > 0) {
      midiwide length = midiunits(song, &cursor, b + bt) - at;
      addrun(&w, at, length, full, per);
      at += length * full;
      b += full * bt;
      continue;
    }
    uint64_t to = mt <= b + bt ? mt : b + bt;  // a change in the beat
    midiwide end = midiunits(song, &cursor, to);
    addrun(&w, at, end - at, 1, per);
    at = end;
    b = to;
  }
  w.known = w.any;
  return w;
}

// Whether every beat is a whole number of increments of us apart: then
// *at and *gaps get it and the gaps.
bool wholeat(const midisong &song, uint64_t lasttick, midiwide unit, midiwide us,
             uint64_t *at, beatgaps *gaps) {
  beatwalk t = walk(song, lasttick, unit * us);
  if (t.gaps.even) {
    *at = uint64_t(us);
    *gaps = t.gaps;
  }
  return t.gaps.even;
}

}  // namespace

beatgaps beatrun(midiwide start, midiwide length, uint64_t count, midiwide per) {
  beatgaps g;
  midiwide q = length / per;
  if (count == 0) {
    return g;
  }
  if (length % per == 0) {
    g.fewest = g.most = uint64_t(q);
    return g;
  }
  // Each gap is q or q + 1: the increments of the whole run tell how many
  // are q + 1.
  midiwide total = nearest(start + length * count, per) - nearest(start, per);
  midiwide longer = total - q * count;
  g.fewest = uint64_t(longer < count ? q : q + 1);
  g.most = uint64_t(longer > 0 ? q + 1 : q);
  g.even = g.fewest == g.most;
  return g;
}

planbeats beatsof(const midisong &song, uint64_t lasttick, uint64_t increment) {
  planbeats out;
  midiwide unit = midiunit(song);
  beatwalk w = walk(song, lasttick, unit * increment);
  if (!w.known) {
    return out;
  }
  out.known = true;
  out.shortest = w.shortest;
  out.longest = w.longest;
  out.gaps = w.gaps;
  if (w.gaps.even) {
    return out;
  }
  // The increment times that put a whole number of them in the beat that
  // comes most, each tried on the whole song, the nearest first on each
  // side: k of them to a beat above the plan's for k from the plan's count
  // down, below it for k from that count up.
  const int tries = 32;
  const midiwide per = unit * increment;
  midiwide k0 = w.common / per, kmost = w.common / (unit * beatleastus);
  int tried = 0;
  for (midiwide k = std::min(k0, kmost); k >= 1 && tried < tries; k--) {
    midiwide us = nearest(w.common, unit * k);
    if (us <= increment || us < beatleastus) {
      continue;
    }
    if (us > beatmostus) {
      break;
    }
    tried++;
    if (wholeat(song, lasttick, unit, us, &out.above, &out.abovegaps)) {
      break;
    }
  }
  tried = 0;
  for (midiwide k = k0 + 1; tried < tries; k++) {
    midiwide us = nearest(w.common, unit * k);
    if (us < beatleastus) {
      break;
    }
    if (us >= increment || us > beatmostus) {
      continue;
    }
    tried++;
    if (wholeat(song, lasttick, unit, us, &out.below, &out.belowgaps)) {
      break;
    }
  }
  return out;
}
