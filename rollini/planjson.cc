/*
 * Writes the report of a finished plan as one JSON object. The text gathers in one string, member
 * by member in a fixed order, and goes out at the end. The findings are the exception: they are
 * taken from a second walk over the song and written one at a time, so the string is flushed
 * before them and started afresh after them. Values that are not known become null, while most of
 * the lengths that depend on the machine's sizes are left out when those sizes are missing.
 */
#include "planjson.h"

#include <cstdio>
#include <string>
#include <vector>

#include "plan.h"
#include "plantext.h"
#include "record.h"
#include "reporttext.h"
#include "units.h"

namespace {

// Quotes the text after textutf8 has converted it. Quotes and backslashes get a backslash in front
// and a tab becomes \t, so that a name holding them cannot end the string early.
std::string jsonstring(const std::string &s) {
  std::string out = "\"";
  for (char c : textutf8(s)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Bar and beat are known together or not at all; when they are not, both keys stay and hold null.
std::string jsonwhen(const planwhen &w) {
  std::string bar = w.barknown ? number(w.bar) : "null";
  std::string beat = w.barknown ? number(w.beat) : "null";
  return "{\"tick\": " + number(w.tick) + ", \"ms\": " + number(w.ms) +
         ", \"bar\": " + bar + ", \"beat\": " + beat + "}";
}

// Joins the items as a JSON array, one item a line.
std::string jsonarray(const std::vector<std::string> &items) {
  // An empty list stays on one line. Otherwise the last item gets no comma, as JSON allows none
  // before the closing bracket.
  if (items.empty()) {
    return "[]";
  }
  std::string out = "[\n";
  for (size_t i = 0; i < items.size(); i++) {
    out += "    " + items[i] + (i + 1 < items.size() ? ",\n" : "\n");
  }
  return out + "  ]";
}

// Writes by length, not up to a zero byte.
void put(FILE *out, const std::string &s) {
  fwrite(s.data(), 1, s.size(), out);
}

// The shortest repeat's lengths, with the sizes known: ", \"mm\": 2.40,
// \"bridge_mm\": 0.60" (negative when the holes overlap).
std::string repeatmm(const planrepeat &s, const machinesizes &sizes, int64_t steps) {
  // The result starts with a comma because it is spliced into the middle of the shortest_repeat
  // object; without the roller's size it is empty and the object stays valid. Two increments of 12
  // steps of 0.1 mm are 2.40 mm, and a hole of 1.80 mm leaves a bridge of 0.60.
  if (sizes.roller == 0) {
    return std::string();
  }
  midiwide apart = midiwide(s.increments) * uint64_t(steps) * sizes.roller;
  std::string out = ", \"mm\": " + decimals(apart, picometres, 2);
  if (sizes.hole != 0) {
    // The smaller is taken from the larger and the minus sign added as text, so the difference
    // itself never goes below zero.
    out += ", \"bridge_mm\": " +
           (apart >= sizes.hole ? decimals(apart - sizes.hole, picometres, 2)
                                : "-" + decimals(sizes.hole - apart, picometres, 2));
  }
  return out;
}

}  // namespace

// song, rec and opt must be those the plan was made with: the counts come from plan, but the
// findings are walked anew from these three and would otherwise disagree with them.
void planjson(FILE *to, const char *songname, const char *recordname,
              const midisong &song, const unsigned char *rec, const planresult &plan,
              const planoptions &opt) {
  // Each member ends in a comma, so any of them can be left out; this holds because the last one,
  // time, is always written and adds none.
  auto field = [](const char *key, const std::string &value) {
    return std::string("  \"") + key + "\": " + value + ",\n";
  };
  auto optional = [](bool known, uint64_t v) { return known ? number(v) : "null"; };
  // A song counts time either in ticks a quarter or in frames a second, so one side of the next
  // three keys is null.
  bool ticks = song.ticksperquarter > 0;
  std::string out = "{\n";
  out += field("song", jsonstring(songname));
  out += field("record", jsonstring(recordname));
  out += field("format", number(uint64_t(song.format)));
  out += field("tracks", number(uint64_t(song.tracks)));
  out += field("ticks_per_quarter", optional(ticks, uint64_t(song.ticksperquarter)));
  out += field("frames_per_second", optional(!ticks, uint64_t(song.framespersecond)));
  out += field("ticks_per_frame", optional(!ticks, uint64_t(song.ticksperframe)));
  // Channel 0 means that no single channel was chosen, which shows as null.
  out += field("channel", optional(opt.channel != 0, uint64_t(opt.channel)));
  out += field("drums_left_out", number(plan.fit.drums));
  out += field("holes", number(uint64_t(holesinuse(rec))));
  out += field("transpose", std::to_string(opt.transpose));
  out += field("fold", opt.fold ? "true" : "false");
  out += field("increment_us", number(plan.increment));
  // A paper speed also counts as the option, provided planspeed has already put its time in
  // opt.increment.
  out += field("increment_from", opt.increment != 0 ? "\"option\"" : "\"record\"");
  out += field("min_repeat", number(opt.minrepeat));
  const machinesizes sizes = plansizes(opt);
  const int64_t steps = longat(rec, rollersteps);
  if (opt.minbridge != 0) {
    out += field("min_bridge_mm", mmtext(opt.minbridge));
  }
  // A roller size of zero means it is not known, and these three keys are then absent, not null.
  if (sizes.roller != 0) {
    out += field("increment_mm", steplength(steps, sizes.roller, 2));
    out += field("paper_mm_s", speedmmps(steps, sizes.roller, int64_t(plan.increment)));
    out += field("tempo", speedtempo(steps, sizes.roller, int64_t(plan.increment)));
  }
  out += field("note_ons", number(plan.noteons));
  out += field("punched", number(plan.punched));
  out += field("folded", number(plan.folded));
  out += field("merged", number(plan.merged));
  out += field("missing", number(plan.missing));
  out += field("too_close", number(plan.close));
  out += field("clean", planclean(plan) ? "true" : "false");
  // A longest chain of 0 punches means there is none, and its object becomes null. The number of
  // chains is plan.punched, while notepunches counts the punches they are made of.
  if (plan.held) {
    std::string longest = plan.longest == 0
                              ? std::string("null")
                              : "{\"punches\": " + number(plan.longest) +
                                    ", \"hole\": " + std::to_string(plan.longesthole) +
                                    ", \"note\": " + std::to_string(plan.longestnote) +
                                    ", \"name\": \"" + notename(plan.longestnote) +
                                    "\", \"at\": " + jsonwhen(plan.longestat) + "}";
    out += field("held", "{\"chain\": " + number(opt.chain) +
                             ", \"chains\": " + number(plan.punched) +
                             ", \"punches\": " + number(plan.notepunches) +
                             ", \"longest\": " + longest + "}");
  }
  // The pedals the song changes or the roll has a hole for.
  std::vector<std::string> items;
  for (int p = 0; p < midipedals; p++) {
    const fitresult &f = plan.fit;
    if (f.pedals[p] + f.pedalselsewhere[p] == 0 && plan.pedalhole[p] == 0) {
      continue;
    }
    bool hole = plan.pedalhole[p] != 0;
    // The channel is kept from 0 and shown from 1, as --channel takes it.
    items.push_back("{\"pedal\": \"" + planpedalname(p) +
                    "\", \"controller\": " + std::to_string(midipedalcontrol[p]) +
                    ", \"channel\": " + std::to_string(f.pedalchannel + 1) +
                    ", \"events\": " + number(f.pedals[p]) +
                    ", \"events_elsewhere\": " + number(f.pedalselsewhere[p]) +
                    ", \"hole\": " + (hole ? std::to_string(plan.pedalhole[p]) : "null") +
                    ", \"presses\": " + number(plan.presses[p]) +
                    ", \"punches\": " + number(plan.pedalpunches[p]) +
                    ", \"too_close\": " + number(plan.pedalclose[p]) + "}");
  }
  // Unlike the lists of notes below, which are written even when empty, this key is absent when no
  // pedal is concerned.
  if (!items.empty()) {
    out += field("pedals", jsonarray(items));
  }

  items.clear();
  for (const plannote &m : plan.missingnotes) {
    items.push_back("{\"note\": " + std::to_string(m.note) + ", \"name\": \"" +
                    notename(m.note) + "\", \"count\": " + number(m.count) +
                    ", \"first\": " + jsonwhen(m.first) + "}");
  }
  out += field("missing_notes", jsonarray(items));
  items.clear();
  for (const plannote &m : plan.foldednotes) {
    items.push_back(
        "{\"note\": " + std::to_string(m.note) + ", \"name\": \"" + notename(m.note) +
        "\", \"to\": " + std::to_string(m.to) + ", \"to_name\": \"" + notename(m.to) +
        "\", \"count\": " + number(m.count) + ", \"first\": " + jsonwhen(m.first) + "}");
  }
  out += field("folded_notes", jsonarray(items));
  // The findings as a second walk finds them, written one by one: as
  // jsonarray would join them.
  out += "  \"findings\": ";
  // With nothing merged or too close the second walk is spared. Missing notes do not count here,
  // having their own list above.
  if (plan.merged + plan.close + plan.pedalclose[0] + plan.pedalclose[1] == 0) {
    out += "[],\n";
  } else {
    out += "[\n";
    // What has gathered so far must reach the file before the first finding does, and is then
    // cleared so that the last put does not write it again.
    put(to, out);
    out.clear();
    planwalk walk;
    planbegin(&walk, song, rec, opt);
    planstep step;
    // Holds what goes before the next item: the indent alone for the first, then a comma and a new
    // line, so no comma follows the last.
    const char *before = "    ";
    // Punches and motions from the walk are passed over. A failed walk ends the loop just as the
    // end of the song does, and the array is closed either way.
    for (planstepkind k; (k = plannext(&walk, &step)) != planended && k != planfailed;) {
      if (k == planfound) {
        const planfinding &f = step.finding;
        // A pedal's finding has a pedal number of 0 or more; it has no note, so note is null and
        // the name is the pedal's.
        bool pedal = f.pedal >= 0;
        put(to, before + (std::string("{\"kind\": \"") +
                          (f.kind == planmerged ? "merged" : "too_close") +
                          "\", \"hole\": " + std::to_string(f.hole) + ", \"note\": " +
                          (pedal ? "null" : std::to_string(f.note)) + ", \"name\": \"" +
                          (pedal ? planpedalname(f.pedal) : notename(f.note)) +
                          "\", \"increment\": " + number(f.increment) + ", \"gap\": " +
                          number(f.gap) + ", \"at\": " + jsonwhen(f.when) + "}"));
        before = ",\n    ";
      }
    }
    out += "\n  ],\n";
  }
  const planrepeat &s = plan.shortest;
  out += field("shortest_repeat",
               !s.found ? std::string("null")
                        : "{\"hole\": " + std::to_string(s.hole) +
                              ", \"note\": " + std::to_string(s.note) + ", \"name\": \"" +
                              notename(s.note) + "\", \"ms\": " + number(s.ms) +
                              ", \"increments\": " + number(s.increments) +
                              repeatmm(s, sizes, steps) +
                              ", \"at\": " + jsonwhen(s.when) + "}");

  out += field("song_ms", number(midimilliseconds(song, plan.lasttick)));
  const planbeats &b = plan.beats;
  if (!b.known) {
    out += field("beats", "null");
  } else {
    uint64_t unit = midiunit(song);
    auto gaps = [](const beatgaps &g) {
      return "\"fewest_increments\": " + number(g.fewest) +
             ", \"most_increments\": " + number(g.most);
    };
    // A time of 0 stands for no such increment and makes the whole object null.
    auto at = [&gaps](uint64_t us, const beatgaps &g) {
      return us == 0 ? std::string("null")
                     : "{\"increment_us\": " + number(us) + ", " + gaps(g) + "}";
    };
    // When the beats are already even there is no better increment to name, so 0 is set and comes
    // out as null.
    uint64_t nearest = b.gaps.even ? 0 : beatnearest(b, plan.increment);
    out += field("beats",
                 "{\"shortest_ms\": " + beatms(b.shortest, unit) +
                     ", \"longest_ms\": " + beatms(b.longest, unit) + ", " +
                     gaps(b.gaps) + ", \"even\": " + (b.gaps.even ? "true" : "false") +
                     ", \"whole_below\": " + at(b.below, b.belowgaps) +
                     ", \"whole_above\": " + at(b.above, b.abovegaps) +
                     ", \"nearest_us\": " +
                     (nearest == 0 ? std::string("null") : number(nearest)) + "}");
  }

  std::string roll = "{\"increments\": " + number(plan.increments) +
                     ", \"roller_steps\": " + number(plan.rollersteps) +
                     ", \"leader_steps\": " + number(plan.leadersteps) +
                     ", \"trailer_steps\": " + number(plan.trailersteps) +
                     ", \"punches\": " + number(plan.punches) +
                     ", \"holes_used\": " + std::to_string(plan.holesused);
  // Without a hole in use there is no nearest or farthest one, so these distances, and their
  // lengths in millimetres below, are null and not a misleading number.
  bool any = plan.holesused > 0;
  roll += ", \"nearest_steps\": " + optional(any, uint64_t(plan.nearest)) +
          ", \"farthest_steps\": " + optional(any, uint64_t(plan.farthest));
  if (planlengths(sizes)) {
    midiwide c = sizes.carriage;
    // Carriage steps into millimetres, widened first: 400 steps of 0.05 mm give 20.00.
    auto mm = [&](int64_t steps) {
      return any ? decimals(c * uint64_t(steps), picometres, 2) : std::string("null");
    };
    // width_mm is the span between the outermost holes used, not the paper's width, which has its
    // own key. The length is divided by a further 1000 to give metres, with three places, that is
    // to the millimetre.
    roll += ", \"width_mm\": " + mm(plan.farthest - plan.nearest) +
            ", \"nearest_mm\": " + mm(plan.nearest) +
            ", \"farthest_mm\": " + mm(plan.farthest) +
            ", \"paper_width_mm\": " + decimals(planpaper(sizes, rec), picometres, 2) +
            ", \"leader_mm\": " + mmtext(sizes.leader) +
            ", \"trailer_mm\": " + mmtext(sizes.trailer) + ", \"length_m\": " +
            decimals(planlength(plan, sizes), 1000 * midiwide(picometres), 3);
  }
  out += field("roll", roll + "}");
  // The last member, written by hand because field would add a comma. Each duration appears twice,
  // in microseconds and as hms text.
  out += "  \"time\": {\"roller_us\": " + number(plan.rollerus) +
         ", \"punch_us\": " + number(plan.punchus) +
         ", \"carriage_steps\": " + number(plan.carriagesteps) +
         ", \"carriage_us\": " + number(plan.carriageus) +
         ", \"total_us\": " + number(plan.totalus) + ", \"roller\": \"" +
         hms(plan.rollerus) + "\", \"punches\": \"" + hms(plan.punchus) +
         "\", \"carriage\": \"" + hms(plan.carriageus) + "\", \"total\": \"" +
         hms(plan.totalus) + "\"}\n}\n";
  // The whole report when there were no findings, otherwise just the part from the end of their
  // array on.
  put(to, out);
}
