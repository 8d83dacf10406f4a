#include "arrange.h"

#include "plantext.h"
#include "record.h"
#include "reporttext.h"

namespace {

const uint32_t opening = 500000;  // a quarter note's length until a tempo says

// The song's tempo at its start: of the changes at tick 0 the last.
uint64_t openingtempo(const midisong &song) {
  uint64_t us = opening;
  for (const miditempo &t : song.tempos) {
    if (t.tick != 0) {
      break;
    }
    us = t.usperquarter;
  }
  return song.ticksperquarter > 0 ? us : opening;
}

std::string trackname(const char *songname, const char *recordname,
                      const unsigned char *rec, const planresult &plan,
                      const planoptions &opt) {
  return textutf8(std::string(songname) + " on " + recordname + ", " +
                  plural(uint64_t(holesinuse(rec)), "hole", "holes") + ", " +
                  (opt.transpose != 0 ? "transposed by " + signedsemitones(opt.transpose)
                                      : std::string("not transposed")) +
                  ", " + (opt.fold ? "folded by octaves" : "not folded") +
                  ", increments of " + number(plan.increment) + " us");
}

const size_t drainsize = 1 << 16;  // bytes held before they go to the stream

// The events of the arrangement into t: the name, the tempo and the time
// signature, then the note-ons and note-offs of a walk of the plan. With out
// the bytes go there as they come. False, with why, when the walk fails.
bool events(miditrack *t, FILE *out, const midisong &song, const unsigned char *rec,
            const planoptions &opt, const arrangement &a, planresult *plan,
            std::string *why) {
  midiwritename(t, a.name);
  midiwritetempo(t, a.timing.usperquarter);
  if (a.meter) {
    midiwritemeter(t, a.numerator, a.denominator);
  }
  const midiwide perincrement = a.timing.ticksperincrement;
  midiwide at = 0;  // the tick the track has come to
  // The notes (and pedals) whose last punch is in increment struck, to be
  // released at its end.
  planhole offs[holecount];
  int offcount = 0;
  uint64_t struck = 0;
  auto moveto = [&](midiwide tick) {
    midiwritewait(t, tick - at);
    at = tick;
  };
  auto sound = [&](const planhole &p, bool on) {
    if (p.pedal >= 0) {
      midiwritecontrol(t, a.channel, midipedalcontrol[p.pedal], on ? 127 : 0);
    } else {
      midiwritenote(t, a.channel, p.note, on ? arrangevelocity : 0);
    }
  };
  auto release = [&]() {
    moveto((midiwide(struck) + 1) * perincrement);
    for (int i = 0; i < offcount; i++) {
      sound(offs[i], false);
    }
    offcount = 0;
  };
  auto drain = [&](bool all) {
    if (out != nullptr && (all || t->bytes.size() >= drainsize)) {
      fwrite(t->bytes.data(), 1, t->bytes.size(), out);
      t->bytes.clear();
    }
  };

  planwalk *walk = new planwalk;
  planbegin(walk, song, rec, opt);
  planstep step;
  planstepkind k;
  while ((k = plannext(walk, &step)) != planended && k != planfailed) {
    if (k != planpunched) {
      continue;
    }
    const planhole &p = step.punch;
    if (offcount > 0 && p.increment != struck) {
      release();
    }
    if (p.first) {
      moveto(midiwide(p.increment) * perincrement);
      sound(p, true);
    }
    if (p.last) {
      struck = p.increment;
      offs[offcount++] = p;
    }
    drain(false);
  }
  if (offcount > 0) {
    release();
  }
  midiwriteend(t);
  drain(true);
  bool ok = k == planended;
  if (ok) {
    *plan = walk->plan;
  } else {
    *why = walk->why;
  }
  delete walk;
  return ok;
}

}  // namespace

planoptions arrangeplan() {
  planoptions o;
  o.leaveclose = true;
  return o;
}

bool arrangesong(const midisong &song, const char *songname, const char *recordname,
                 const unsigned char *rec, const planoptions &opt, arrangement *a,
                 std::string *why) {
  *a = arrangement{};
  // The name needs the increment used, which the plan's start gives.
  planwalk *start = new planwalk;
  planbegin(start, song, rec, opt);
  a->name = trackname(songname, recordname, rec, start->plan, opt);
  a->timing = miditimingfor(uint32_t(start->plan.increment), openingtempo(song));
  delete start;
  a->channel = rec[midichannel];
  a->meter = !song.meters.empty();
  if (a->meter) {
    a->numerator = song.meters[0].numerator;
    a->denominator = song.meters[0].denominator;
  }
  miditrack t;
  t.countonly = true;
  if (!events(&t, nullptr, song, rec, opt, *a, &a->plan, why)) {
    return false;
  }
  a->size = midiheadersize + t.size;
  return true;
}

void arrangewrite(FILE *out, const midisong &song, const unsigned char *rec,
                  const planoptions &opt, const arrangement &a) {
  std::string header =
      midiheader(a.timing.ticksperquarter, uint32_t(a.size - midiheadersize));
  fwrite(header.data(), 1, header.size(), out);
  miditrack t;
  planresult plan;
  std::string why;
  events(&t, out, song, rec, opt, a, &plan, &why);
}

std::string arrangetext(const char *songname, const char *recordname, const char *outname,
                        const midisong &song, const unsigned char *rec,
                        const arrangement &a, const planoptions &opt) {
  const planresult &plan = a.plan;
  std::string out = plansummary(songname, recordname, song, rec, plan, opt) + "\n";
  out += std::string("Written: ") + outname + ", " +
         plural(plan.punched, "note-on", "note-ons") + " on channel " +
         std::to_string(a.channel + 1) + "\n";
  out += "Time: a tick of " + number(a.timing.tickus) + " us, " +
         number(a.timing.ticksperincrement) + " an increment, " +
         std::to_string(a.timing.ticksperquarter) + " a quarter note (" +
         number(a.timing.usperquarter) + " us)\n";
  struct {
    uint64_t count;
    const char *one, *many, *why;
  } left[] = {
      {plan.merged, "note-on", "note-ons", "merged"},
      {plan.missing, "note-on", "note-ons", "missing"},
      {opt.leaveclose ? plan.close : 0, "punch", "punches", "too close"},
  };
  bool any = false;
  for (const auto &l : left) {
    if (l.count > 0) {
      out += "Left out: " + plural(l.count, l.one, l.many) + " " + l.why + "\n";
      any = true;
    }
  }
  return any ? out : out + "Left out: nothing\n";
}

bool arrangewhole(const arrangement &a, const planoptions &opt) {
  return a.plan.merged == 0 && a.plan.missing == 0 &&
         (!opt.leaveclose || a.plan.close == 0);
}
