/*
 * Turns a finished plan into the words of a report, reading the plan, song, record and options
 * without changing them. plantext builds the whole report in one string, starting with
 * plansummary, which ends in plancounts, and later adding songtext and planroll. Only the single
 * findings come from elsewhere: the plan holds their counts, so plantext walks the song again and
 * writes each one straight to the stream, after sending what it has gathered so far. planfacts
 * gives the same settings as short separate strings for the heading of a picture. Throughout, a
 * size of 0 means it is unknown or not given, and the words that need it are left out.
 */
#include "plantext.h"

#include <cstdio>
#include <string>

#include "plan.h"
#include "record.h"
#include "reporttext.h"
#include "textwords.h"
#include "units.h"

namespace {

std::string when(const planwhen &w) {
  return attime(w.barknown, w.bar, w.beat, w.ms);
}

// A finding's kind as the text names it.
std::string kindname(plankind k) {
  // A kind that is neither merged nor too close falls through to "punch".
  return k == planmerged ? "merged" : k == planclose ? "too close" : "punch";
}

std::string increments(uint64_t n) {
  return plural(n, "increment", "increments");
}

// A finding's note, or its pedal: "C4 (60)", "sustain".
std::string findingnote(const planfinding &f) {
  // Pedal 0 is a real pedal, so a negative number marks a finding that belongs to a note.
  return f.pedal >= 0 ? planpedalname(f.pedal) : notewithnumber(f.note);
}

// How often a held note's chain is punched: "every increment", "every 3
// increments".
std::string chainevery(uint64_t chain) {
  return chain == 1 ? std::string("every increment") : "every " + increments(chain);
}

void put(FILE *out, const std::string &s) {
  // The result of fwrite is dropped; a failure stays in the stream's error flag, which the caller
  // can test once the report is written.
  fwrite(s.data(), 1, s.size(), out);
}

// "10 increments apart", "9 to 10 increments apart".
std::string apart(const beatgaps &g) {
  // The noun follows the larger number, so "1 to 2" takes the plural and only a most of 1 takes
  // the singular.
  return (g.fewest == g.most ? number(g.fewest)
                             : number(g.fewest) + " to " + number(g.most)) +
         (g.most == 1 ? " increment" : " increments");
}

// An increment time that makes the beats whole: "60000 us (10 a beat)".
std::string whole(uint64_t us, const beatgaps &g) {
  return number(us) + " us (" +
         (g.fewest == g.most ? number(g.fewest)
                             : number(g.fewest) + " to " + number(g.most)) +
         " a beat)";
}

}  // namespace

std::string beatms(midiwide units, uint64_t unit) {
  // A millisecond is 1000 x unit of these units: with a unit of 480, 288000000 units / 480000 give
  // "600.000".
  std::string out = decimals(units, 1000 * midiwide(unit), 3);
  // The three decimals keep a point in the text, which stops the search before the whole part's
  // own zeros: "600.000" becomes "600." and not "6", and "166.500" becomes "166.5". A point left
  // at the end goes next.
  out.erase(out.find_last_not_of('0') + 1);
  if (out.back() == '.') {
    out.pop_back();
  }
  return out;
}

std::string planblank(const machinesizes &sizes) {
  std::string leader = "a leader of " + mmtext(sizes.leader) + " mm";
  std::string trailer = "a trailer of " + mmtext(sizes.trailer) + " mm";
  // Each blank is named only when it isn't 0; with neither, the result is empty, which the callers
  // test before adding any words around it.
  if (sizes.leader != 0 && sizes.trailer != 0) {
    return leader + " and " + trailer;
  }
  return sizes.leader != 0 ? leader : sizes.trailer != 0 ? trailer : std::string();
}

std::string planpedalname(int pedal) {
  // Every number but 0 reads as "soft", so a caller must first know that it has a pedal, as
  // findingnote does.
  return pedal == 0 ? "sustain" : "soft";
}

std::string plantrackname(const planresult &plan, const unsigned char *rec, int k) {
  // The pedals come first, so a hole given to a pedal takes the pedal's name whatever note the
  // record has for it. k must be a real hole, from 1: a pedal without a hole has 0 in pedalhole,
  // and a k of 0 would match it.
  for (int p = 0; p < midipedals; p++) {
    if (plan.pedalhole[p] == k) {
      return planpedalname(p);
    }
  }
  return notename(rec[holenoteat(k)]);
}

std::vector<std::string> planfacts(const unsigned char *rec, const planresult &plan,
                                   const planoptions &opt) {
  const machinesizes sizes = plansizes(opt);
  const int64_t steps = longat(rec, rollersteps);
  std::vector<std::string> out;
  out.push_back(opt.transpose != 0 ? "transposed by " + signedsemitones(opt.transpose)
                                   : "not transposed");
  out.push_back(opt.fold ? "notes without a hole folded by octaves" : "not folded");
  std::string repeat = "too close: under " + increments(opt.minrepeat) + " apart";
  if (opt.minbridge != 0) {
    repeat += " (a bridge under " + mmtext(opt.minbridge) + " mm)";
  }
  out.push_back(repeat);
  std::string inc = "increments of " + number(plan.increment) + " us";
  // An increment's length on paper needs the length of a roller step; without it only the time is
  // told.
  if (sizes.roller != 0) {
    inc += ", " + steplength(steps, sizes.roller, 2) + " mm";
  }
  out.push_back(inc);
  out.push_back(sizes.hole != 0
                    ? "holes " + mmtext(sizes.hole) + " mm across"
                    : "the hole's size unknown (" + std::string(holekey) + ")");
  if (sizes.carriage != 0) {
    midiwide paper = planpaper(sizes, rec);
    std::string width = decimals(paper, picometres, 2);
    // A given paper width is shown as it is; otherwise the text says that the width worked out by
    // planpaper reaches only as far as the carriage does.
    out.push_back(sizes.paper != 0
                      ? "paper " + mmtext(sizes.paper) + " mm wide"
                      : "paper " + width + " mm wide, as far as the carriage goes");
  }
  std::string blank = planblank(sizes);
  if (!blank.empty()) {
    out.push_back(blank);
  }
  if (plan.held) {
    out.push_back("notes held, a punch " + chainevery(opt.chain));
  }
  for (int p = 0; p < midipedals; p++) {
    if (plan.pedalhole[p] != 0) {
      out.push_back(planpedalname(p) + " pedal on hole " +
                    std::to_string(plan.pedalhole[p]));
    }
  }
  return out;
}

uint64_t beatnearest(const planbeats &b, uint64_t increment) {
  // 0 stands for a missing candidate, so when either is missing the sum is the other one, or 0
  // when both are.
  if (b.below == 0 || b.above == 0) {
    return b.below + b.above;
  }
  // The differences are unsigned, so below must not exceed increment, nor increment exceed above.
  // With 60000 and 66000 around 62000 the distances are 2000 and 4000, and 60000 is chosen.
  return increment - b.below <= b.above - increment ? b.below : b.above;
}

std::string songtext(const char *recordname, const midisong &song,
                     const planresult &plan) {
  std::string out =
      "Song: " + attime(false, 0, 0, midimilliseconds(song, plan.lasttick)) +
      " to its last note-on\n";
  const planbeats &b = plan.beats;
  // Without known beats the song's length is all there is to tell, and the fields of b are not
  // read.
  if (!b.known) {
    return out;
  }
  uint64_t unit = midiunit(song);
  // A second length appears only when the beats differ in length. "uneven" speaks of the
  // increments between beats, so beats of one length can still be uneven: 600 ms at 62000 us falls
  // 9 or 10 increments apart.
  out += "Beats: " + beatms(b.shortest, unit) +
         (b.longest != b.shortest ? " to " + beatms(b.longest, unit) : std::string()) +
         " ms, " + apart(b.gaps) + " apart" + (b.gaps.even ? "\n" : ": uneven\n");
  // Even beats need no other increment time, so the advice below is for uneven ones only.
  if (b.gaps.even) {
    return out;
  }
  if (b.below == 0 && b.above == 0) {
    return out +
           "No increment time from 10 ms to 10 s puts every beat a whole number of "
           "increments apart.\n";
  }
  out += "Beats a whole number of increments apart at ";
  if (b.below != 0) {
    out += whole(b.below, b.belowgaps) + (b.above != 0 ? " or " : "");
  }
  if (b.above != 0) {
    out += whole(b.above, b.abovegaps);
  }
  // The line is a command to be typed into a shell, hence shellword around the record's name. It
  // offers one time only, the one nearest to the plan's increment, even when two are listed.
  return out + "; to store the nearest: rollini set " + shellword(recordname) +
         " incrementtime=" + number(beatnearest(b, plan.increment)) + "\n";
}

std::string plansummary(const char *songname, const char *recordname,
                        const midisong &song, const unsigned char *rec,
                        const planresult &plan, const planoptions &opt) {
  const machinesizes sizes = plansizes(opt);
  const int64_t steps = longat(rec, rollersteps);
  std::string out = fitheader(songname, recordname, song, plan.fit, planfitpart(opt));
  // The number is the one the plan used; opt.increment only tells where it came from, 0 meaning
  // that the option was not given.
  out += "Increments of " + number(plan.increment) + " us (" +
         (opt.increment != 0 ? "--increment" : "the record's") + "); too close: ";
  if (opt.minbridge != 0) {
    out += "a bridge under " + mmtext(opt.minbridge) + " mm, ";
  }
  out += "under " + increments(opt.minrepeat) + " apart\n";
  if (plan.held) {
    out += "Notes held: a punch " + chainevery(opt.chain) +
           " from each note-on to its note-off (" +
           (opt.held == 1 ? "--held" : "held = yes") + ")\n";
  }
  if (sizes.roller != 0) {
    // The paper's speed: an increment's length in its time.
    out += "Paper: " + steplength(steps, sizes.roller, 2) + " mm an increment, " +
           speedmmps(steps, sizes.roller, int64_t(plan.increment)) + " mm/s (tempo " +
           speedtempo(steps, sizes.roller, int64_t(plan.increment)) + ")\n";
  }
  // The line appears when either setting is in use, so folding alone still states "Not
  // transposed".
  if (opt.transpose != 0 || opt.fold) {
    out += opt.transpose != 0 ? "Transposed by " + signedsemitones(opt.transpose)
                              : std::string("Not transposed");
    out += opt.fold ? "; notes without a hole folded by octaves\n" : "\n";
  }
  return out + "\n" + plancounts(plan);
}

std::string plancounts(const planresult &plan) {
  std::string out = "Punched: " + plural(plan.punched, "note-on", "note-ons");
  // The folded note-ons are already within the punched count, so the two must not be added.
  if (plan.folded > 0) {
    out += " (" + number(plan.folded) + " of them folded by octaves)";
  }
  out += "\nMerged: " + plural(plan.merged, "note-on", "note-ons") +
         "\nMissing: " + plural(plan.missing, "note-on", "note-ons") +
         "\nToo close: " + plural(plan.close, "punch", "punches") + "\n";
  if (plan.held) {
    // Each punched note-on starts one chain, so the chains are counted by punched and their
    // punches by notepunches.
    out += "Held: " + plural(plan.punched, "chain", "chains") + " of " +
           plural(plan.notepunches, "punch", "punches") + " in all";
    if (plan.longest > 0) {
      out += ", the longest of " + number(plan.longest) + " (hole " +
             std::to_string(plan.longesthole) + ", " + notewithnumber(plan.longestnote) +
             ", at " + when(plan.longestat) + ")";
    }
    out += "\n";
  }
  for (int p = 0; p < midipedals; p++) {
    if (plan.pedalhole[p] != 0) {
      std::string name = planpedalname(p);
      // Makes the first letter a capital by its distance from 'a', which works because both pedal
      // names start with a lowercase ASCII letter: 's' becomes 'S'.
      name[0] = char(name[0] - 'a' + 'A');
      out += name + " pedal: " + plural(plan.presses[p], "press", "presses") + ", " +
             plural(plan.pedalpunches[p], "punch", "punches") + ", on hole " +
             std::to_string(plan.pedalhole[p]);
      if (plan.pedalclose[p] > 0) {
        out += "; " + plural(plan.pedalclose[p], "press", "presses") + " too close";
      }
      out += "\n";
    }
  }
  return out;
}

std::string planroll(const planresult &plan, const unsigned char *rec) {
  std::string out = "Roll: " + increments(plan.increments);
  // An empty roll has no last increment, and taking 1 from 0 would give no sensible number.
  // Counting starts at 0, so 540 increments read "0 to 539".
  if (plan.increments > 0) {
    out += " (0 to " + number(plan.increments - 1) + ")";
  }
  return out + ", " + number(plan.rollersteps) + " roller steps, " +
         plural(plan.punches, "punch", "punches") + ", " +
         std::to_string(plan.holesused) + " of " + std::to_string(holesinuse(rec)) +
         " holes used\n";
}

void plantext(FILE *to, const char *songname, const char *recordname,
              const midisong &song, const unsigned char *rec, const planresult &plan,
              const planoptions &opt) {
  const machinesizes sizes = plansizes(opt);
  const int64_t steps = longat(rec, rollersteps);
  std::string out = plansummary(songname, recordname, song, rec, plan, opt);

  std::string t = signedsemitones(opt.transpose);
  if (!plan.missingnotes.empty()) {
    out += "\nMissing at " + t + ": " +
           plural(plan.missingnotes.size(), "note", "notes") + ", " +
           plural(plan.missing, "note-on", "note-ons") + "\n";
    // The heading and the rows below use the same widths; change both formats together or the
    // columns part. The same goes for the two tables that follow.
    out += line("%-10s  %5s  %s\n", "Note", "Count", "First at");
    for (const plannote &m : plan.missingnotes) {
      out += line("%-10s  %5s  %s\n", notewithnumber(m.note).c_str(),
                  number(m.count).c_str(), when(m.first).c_str());
    }
  }
  if (!plan.foldednotes.empty()) {
    out += "\nFolded at " + t + ": " + plural(plan.foldednotes.size(), "note", "notes") +
           ", " + plural(plan.folded, "note-on", "note-ons") + "\n";
    out += line("%-10s  %-10s  %5s  %s\n", "Note", "To", "Count", "First at");
    for (const plannote &m : plan.foldednotes) {
      out += line("%-10s  %-10s  %5s  %s\n", notewithnumber(m.note).c_str(),
                  notewithnumber(m.to).c_str(), number(m.count).c_str(),
                  when(m.first).c_str());
    }
  }
  // These counters cover what the walk would list, so when all are 0 the table and the second walk
  // are both skipped.
  if (plan.merged + plan.close + plan.pedalclose[0] + plan.pedalclose[1] > 0) {
    out += "\nMerged and too close:\n";
    out += line("%-9s  %4s  %-10s  %9s  %4s  %s\n", "Kind", "Hole", "Note", "Increment",
                "Gap", "At");
    // The walk writes its lines straight to the stream, so the text gathered so far has to go out
    // first to keep the order, and is then cleared so that the last put doesn't write it twice.
    put(to, out);
    out.clear();
    // The findings as a second walk finds them, one line each.
    planwalk walk;
    // The walk needs the same song, record and options that the plan was made with; otherwise its
    // findings would not agree with the counts printed above.
    planbegin(&walk, song, rec, opt);
    planstep step;
    // Each step is fetched in the condition and only findings are printed. planfailed ends the
    // list just as planended does, and the rest of the report follows either way.
    for (planstepkind k; (k = plannext(&walk, &step)) != planended && k != planfailed;) {
      if (k == planfound) {
        const planfinding &f = step.finding;
        put(to, line("%-9s  %4d  %-10s  %9s  %4s  %s\n", kindname(f.kind).c_str(), f.hole,
                     findingnote(f).c_str(), number(f.increment).c_str(),
                     number(f.gap).c_str(), when(f.when).c_str()));
      }
    }
  }

  out += "\nShortest repeat: ";
  if (plan.shortest.found) {
    const planrepeat &s = plan.shortest;
    out += number(s.ms) + " ms, " + increments(s.increments);
    // Lengths are in picometres and multiplied in the wide type: 10 increments of 8 steps of 0.25
    // mm make 20.00 mm.
    if (sizes.roller != 0) {
      // Centre to centre along the roll, and the paper left between the two
      // holes.
      midiwide apart = midiwide(s.increments) * uint64_t(steps) * sizes.roller;
      out += ", " + decimals(apart, picometres, 2) + " mm centre to centre";
      // The larger length is put first in either case, so the difference never falls below zero.
      // With holes of 1.80 mm, centres 2.00 mm apart leave a bridge of 0.20 mm, while 1.50 mm
      // makes an overlap of 0.30 mm. Holes that just touch count as a bridge of 0.00 mm.
      if (sizes.hole != 0) {
        out +=
            apart >= sizes.hole
                ? ", a bridge of " + decimals(apart - sizes.hole, picometres, 2) + " mm"
                : ", no bridge: the holes overlap by " +
                      decimals(sizes.hole - apart, picometres, 2) + " mm";
      }
    }
    out += ", hole " + std::to_string(s.hole) + ", " + notewithnumber(s.note) + ", at " +
           when(s.when) + "\n";
  } else {
    out += "none, no hole has two note-ons\n";
  }
  out += "\n" + songtext(recordname, song, plan);

  out += "\n" + planroll(plan, rec);
  if (planlengths(sizes)) {
    out += "Size: ";
    // nearest and farthest are meaningful only when some hole is used.
    if (plan.holesused > 0) {
      midiwide c = sizes.carriage;
      // Both distances are in carriage steps from the edge, and the width runs between them
      // without adding the hole's size. At 0.05 mm a step, holes at 40 and 1240 steps give 60.00
      // mm wide, from 2.00 to 62.00 mm.
      out += decimals(c * uint64_t(plan.farthest - plan.nearest), picometres, 2) +
             " mm wide (holes " + decimals(c * uint64_t(plan.nearest), picometres, 2) +
             " to " + decimals(c * uint64_t(plan.farthest), picometres, 2) +
             " mm from the edge), ";
    } else {
      out += "no hole used, ";
    }
    // Dividing by 1000 x picometres gives metres, and three decimals keep the length to the
    // millimetre.
    out +=
        decimals(planlength(plan, sizes), 1000 * midiwide(picometres), 3) + " m long\n";
    // The paper's own width and the blank paper in the length, when given.
    std::string blank = planblank(sizes);
    if (sizes.paper != 0) {
      out += "On paper " + mmtext(sizes.paper) + " mm wide" +
             (blank.empty() ? "" : ", with " + blank) + "\n";
    } else if (!blank.empty()) {
      out += "With " + blank + "\n";
    }
  }

  // The roller also feeds the leader and trailer, which plan.rollersteps leaves out, so they are
  // added here. The first cast makes the whole sum wide.
  const midiwide fed = midiwide(plan.rollersteps) + plan.leadersteps + plan.trailersteps;
  out += "\nPunching time, estimated: " + hms(plan.totalus) + "\n";
  // One row for each part of the time. The us column is the plan's own total and isn't worked out
  // here from count and each, so a change to how the time is estimated belongs in the plan.
  struct {
    const char *part;
    midiwide count;
    const char *what;
    int each;
    midiwide us;
  } parts[] = {
      {"roller", fed, "steps", longat(rec, rollersteptime), plan.rollerus},
      {"punches", plan.punches, "punches", longat(rec, punchtime), plan.punchus},
      {"carriage", plan.carriagesteps, "steps", longat(rec, carriagesteptime),
       plan.carriageus},
  };
  for (const auto &p : parts) {
    out += line("  %-8s  %10s %-7s x %10d us  %s\n", p.part, number(p.count).c_str(),
                p.what, p.each, hms(p.us).c_str());
  }
  out +=
      "The roller advances every increment of the roll and each punch takes the\n"
      "punch time; the carriage starts at the baseline and, in each increment with\n"
      "punches, goes to the nearer end of its holes, then across to the other end.\n";
  // Explains why the roller's row shows more steps than the roll's line above; those steps are
  // already in fed.
  if (plan.leadersteps + plan.trailersteps != 0) {
    out += "The roller's steps include the leader's " + number(plan.leadersteps) +
           ", fed before the first\nincrement, and the trailer's " +
           number(plan.trailersteps) + ", after the last.\n";
  }
  // The carriage comes first, then the roller. planramp decides whether a ramp takes any steps at
  // all, while the figures printed are the ramp's settings from sizes.
  for (bool roller : {false, true}) {
    if (planramp(rec, sizes, roller).steps > 0) {
      const sizeramp &r = roller ? sizes.rollerramp : sizes.carriageramp;
      out += std::string("Each ") + (roller ? "roller" : "carriage") +
             " move ramps up from " + number(r.startus) + " us a step at " +
             rampwords(*rampkeynamed(roller ? "rolleraccel" : "carriageaccel"), r) +
             ", and down again.\n";
    }
  }
  // Writes what was gathered since the findings, or the whole report when there were none to list.
  put(to, out);
}
