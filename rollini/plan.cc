#include "plan.h"

#include <algorithm>
#include <cstdio>

#include "record.h"
#include "reporttext.h"

namespace {

const int lowestsounding = -fitspan;  // a note transposed, from -24 to 151
const int soundings = midinotes + 2 * fitspan;

const midiwide stepslimit = midiwide(UINT64_MAX);  // roller steps a roll may have

// n / scale with that many decimals, rounded to the nearest (halves up).
std::string decimals(midiwide n, midiwide scale, int places) {
  midiwide unit = 1;
  for (int i = 0; i < places; i++) {
    unit *= 10;
  }
  midiwide v = (2 * n * unit + scale) / (2 * scale);
  std::string frac = number(v % unit);
  frac.insert(0, size_t(places) - frac.size(), '0');
  return number(v / unit) + (places > 0 ? "." + frac : "");
}

// Microseconds as h:mm:ss, to the nearest second (halves up).
std::string clock(midiwide us) {
  midiwide s = (us + 500000) / 1000000;
  return number(s / 3600) + line(":%02u:%02u", unsigned(s / 60 % 60), unsigned(s % 60));
}

std::string when(const planwhen &w) {
  return attime(w.barknown, w.bar, w.beat, w.ms);
}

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

// The options of the fit that a plan starts from.
fitoptions fitpart(const planoptions &opt) {
  fitoptions fo;
  fo.transpose = opt.transpose;
  fo.channel = opt.channel;
  return fo;
}

// A finding's kind as the text names it.
std::string kindname(plankind k) {
  return k == planmerged ? "merged" : k == planclose ? "too close" : "punch";
}

std::string jsonstring(const std::string &s) {
  std::string out = "\"";
  for (char c : planutf8(s)) {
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

std::string jsonwhen(const planwhen &w) {
  std::string bar = w.barknown ? number(w.bar) : "null";
  std::string beat = w.barknown ? number(w.beat) : "null";
  return "{\"tick\": " + number(w.tick) + ", \"ms\": " + number(w.ms) +
         ", \"bar\": " + bar + ", \"beat\": " + beat + "}";
}

// Joins the items as a JSON array, one item a line.
std::string jsonarray(const std::vector<std::string> &items) {
  if (items.empty()) {
    return "[]";
  }
  std::string out = "[\n";
  for (size_t i = 0; i < items.size(); i++) {
    out += "    " + items[i] + (i + 1 < items.size() ? ",\n" : "\n");
  }
  return out + "  ]";
}

std::string increments(uint64_t n) {
  return plural(n, "increment", "increments");
}

}  // namespace

bool plansong(const midisong &song, const unsigned char *rec, const planoptions &opt,
              planresult *plan, std::string *why) {
  *plan = planresult{};
  plan->fit = fitsong(song, rec, fitpart(opt));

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

bool planparsemm(const char *text, planscale *mm) {
  uint64_t value[2];
  const char *p = text;
  for (int i = 0; i < 2; i++) {
    uint64_t whole = 0, frac = 0, scale = picometres;
    int digits = 0, places = 0;
    for (; *p >= '0' && *p <= '9'; p++, digits++) {
      whole = whole * 10 + uint64_t(*p - '0');
      if (whole > planmaxmm) {
        return false;
      }
    }
    if (*p == '.') {
      for (p++; *p >= '0' && *p <= '9'; p++, digits++, places++) {
        if (places == 9) {
          return false;
        }
        scale /= 10;
        frac += uint64_t(*p - '0') * scale;
      }
    }
    value[i] = whole * picometres + frac;
    if (digits == 0 || value[i] == 0 || value[i] > planmaxmm * picometres ||
        *p != (i == 0 ? ',' : '\0')) {
      return false;
    }
    p++;
  }
  mm->given = true;
  mm->carriage = value[0];
  mm->roller = value[1];
  return true;
}

std::string planmm(uint64_t pm) {
  std::string whole = number(pm / picometres);
  std::string frac = number(pm % picometres);
  frac.insert(0, 9 - frac.size(), '0');
  while (!frac.empty() && frac.back() == '0') {
    frac.pop_back();
  }
  return frac.empty() ? whole : whole + "." + frac;
}

std::string planutf8(const std::string &name) {
  // The least code point of a sequence of 1 to 4 bytes, below which it is
  // an overlong form.
  static const uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
  std::string out;
  size_t i = 0;
  while (i < name.size()) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    int more = c < 0x80                ? 0
               : c >= 0xc0 && c < 0xe0 ? 1
               : c >= 0xe0 && c < 0xf0 ? 2
               : c >= 0xf0 && c < 0xf8 ? 3
                                       : -1;
    bool ok = more >= 0 && i + size_t(more) < name.size();
    uint32_t code = 0;
    if (ok) {
      code = more == 0 ? c : c & (0x3fu >> more);
      for (int j = 1; ok && j <= more; j++) {
        unsigned char b = static_cast<unsigned char>(name[i + size_t(j)]);
        ok = (b & 0xc0) == 0x80;
        code = code << 6 | (b & 0x3fu);
      }
    }
    ok = ok && code >= least[more] && (code >= 0x20 || code == '\t') && code != 0x7f &&
         code != 0xfffe && code != 0xffff && (code < 0xd800 || code > 0xdfff) &&
         code <= 0x10ffff;
    if (ok) {
      out.append(name, i, size_t(more) + 1);
      i += size_t(more) + 1;
    } else {
      out += '?';
      i++;
    }
  }
  return out;
}

std::string plantext(const char *songname, const char *recordname, const midisong &song,
                     const unsigned char *rec, const planresult &plan,
                     const planoptions &opt) {
  std::string out = fitheader(songname, recordname, song, plan.fit, fitpart(opt));
  out += "Increments of " + number(plan.increment) + " us (" +
         (opt.increment != 0 ? "--increment" : "the record's") + "); too close: under " +
         increments(opt.minrepeat) + " apart\n";
  if (opt.transpose != 0 || opt.fold) {
    out += opt.transpose != 0 ? "Transposed by " + signedsemitones(opt.transpose)
                              : std::string("Not transposed");
    out += opt.fold ? "; notes without a hole folded by octaves\n" : "\n";
  }
  out += "\n";

  out += "Punched: " + plural(plan.punched, "note-on", "note-ons");
  if (plan.folded > 0) {
    out += " (" + number(plan.folded) + " of them folded by octaves)";
  }
  out += "\nMerged: " + plural(plan.merged, "note-on", "note-ons") +
         "\nMissing: " + plural(plan.missing, "note-on", "note-ons") +
         "\nToo close: " + plural(plan.close, "punch", "punches") + "\n";

  std::string t = signedsemitones(opt.transpose);
  if (!plan.missingnotes.empty()) {
    out += "\nMissing at " + t + ": " +
           plural(plan.missingnotes.size(), "note", "notes") + ", " +
           plural(plan.missing, "note-on", "note-ons") + "\n";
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
  if (!plan.findings.empty()) {
    out += "\nMerged and too close:\n";
    out += line("%-9s  %4s  %-10s  %9s  %4s  %s\n", "Kind", "Hole", "Note", "Increment",
                "Gap", "At");
    for (const planfinding &f : plan.findings) {
      out += line("%-9s  %4d  %-10s  %9s  %4s  %s\n", kindname(f.kind).c_str(), f.hole,
                  notewithnumber(f.note).c_str(), number(f.increment).c_str(),
                  number(f.gap).c_str(), when(f.when).c_str());
    }
  }

  out += "\nShortest repeat: ";
  if (plan.shortest.found) {
    const planrepeat &s = plan.shortest;
    out += number(s.ms) + " ms, " + increments(s.increments) + ", hole " +
           std::to_string(s.hole) + ", " + notewithnumber(s.note) + ", at " +
           when(s.when) + "\n";
  } else {
    out += "none, no hole has two note-ons\n";
  }

  out += "\nRoll: " + increments(plan.increments);
  if (plan.increments > 0) {
    out += " (0 to " + number(plan.increments - 1) + ")";
  }
  out += ", " + number(plan.rollersteps) + " roller steps, " +
         plural(plan.punched, "punch", "punches") + ", " +
         std::to_string(plan.holesused) + " of " + std::to_string(holesinuse(rec)) +
         " holes used\n";
  if (opt.mm.given) {
    out += "Size: ";
    if (plan.holesused > 0) {
      midiwide c = opt.mm.carriage;
      out += decimals(c * uint64_t(plan.farthest - plan.nearest), picometres, 2) +
             " mm wide (holes " + decimals(c * uint64_t(plan.nearest), picometres, 2) +
             " to " + decimals(c * uint64_t(plan.farthest), picometres, 2) +
             " mm from the edge), ";
    } else {
      out += "no hole used, ";
    }
    out += decimals(midiwide(plan.rollersteps) * opt.mm.roller,
                    1000 * midiwide(picometres), 3) +
           " m long\n";
  }

  out += "\nPunching time, estimated: " + clock(plan.totalus) + "\n";
  struct {
    const char *part;
    midiwide count;
    const char *what;
    int each;
    midiwide us;
  } parts[] = {
      {"roller", plan.rollersteps, "steps", longat(rec, rollersteptime), plan.rollerus},
      {"punches", plan.punched, "punches", longat(rec, punchtime), plan.punchus},
      {"carriage", plan.carriagesteps, "steps", longat(rec, carriagesteptime),
       plan.carriageus},
  };
  for (const auto &p : parts) {
    out += line("  %-8s  %10s %-7s x %10d us  %s\n", p.part, number(p.count).c_str(),
                p.what, p.each, clock(p.us).c_str());
  }
  out +=
      "The roller advances every increment of the roll and each punch takes the\n"
      "punch time; the carriage starts at the baseline and, in each increment with\n"
      "punches, goes to the nearer end of its holes, then across to the other end.\n";
  return out;
}

std::string planjson(const char *songname, const char *recordname, const midisong &song,
                     const unsigned char *rec, const planresult &plan,
                     const planoptions &opt) {
  auto field = [](const char *key, const std::string &value) {
    return std::string("  \"") + key + "\": " + value + ",\n";
  };
  auto optional = [](bool known, uint64_t v) { return known ? number(v) : "null"; };
  bool ticks = song.ticksperquarter > 0;
  std::string out = "{\n";
  out += field("song", jsonstring(songname));
  out += field("record", jsonstring(recordname));
  out += field("format", number(uint64_t(song.format)));
  out += field("tracks", number(uint64_t(song.tracks)));
  out += field("ticks_per_quarter", optional(ticks, uint64_t(song.ticksperquarter)));
  out += field("frames_per_second", optional(!ticks, uint64_t(song.framespersecond)));
  out += field("ticks_per_frame", optional(!ticks, uint64_t(song.ticksperframe)));
  out += field("channel", optional(opt.channel != 0, uint64_t(opt.channel)));
  out += field("drums_left_out", number(plan.fit.drums));
  out += field("holes", number(uint64_t(holesinuse(rec))));
  out += field("transpose", std::to_string(opt.transpose));
  out += field("fold", opt.fold ? "true" : "false");
  out += field("increment_us", number(plan.increment));
  out += field("increment_from", opt.increment != 0 ? "\"option\"" : "\"record\"");
  out += field("min_repeat", number(opt.minrepeat));
  out += field("note_ons", number(plan.noteons));
  out += field("punched", number(plan.punched));
  out += field("folded", number(plan.folded));
  out += field("merged", number(plan.merged));
  out += field("missing", number(plan.missing));
  out += field("too_close", number(plan.close));
  out += field("clean", planclean(plan) ? "true" : "false");

  std::vector<std::string> items;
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
  items.clear();
  for (const planfinding &f : plan.findings) {
    items.push_back(
        std::string("{\"kind\": \"") + (f.kind == planmerged ? "merged" : "too_close") +
        "\", \"hole\": " + std::to_string(f.hole) +
        ", \"note\": " + std::to_string(f.note) + ", \"name\": \"" + notename(f.note) +
        "\", \"increment\": " + number(f.increment) + ", \"gap\": " + number(f.gap) +
        ", \"at\": " + jsonwhen(f.when) + "}");
  }
  out += field("findings", jsonarray(items));
  const planrepeat &s = plan.shortest;
  out += field("shortest_repeat",
               !s.found ? std::string("null")
                        : "{\"hole\": " + std::to_string(s.hole) +
                              ", \"note\": " + std::to_string(s.note) + ", \"name\": \"" +
                              notename(s.note) + "\", \"ms\": " + number(s.ms) +
                              ", \"increments\": " + number(s.increments) +
                              ", \"at\": " + jsonwhen(s.when) + "}");

  std::string roll = "{\"increments\": " + number(plan.increments) +
                     ", \"roller_steps\": " + number(plan.rollersteps) +
                     ", \"punches\": " + number(plan.punched) +
                     ", \"holes_used\": " + std::to_string(plan.holesused);
  bool any = plan.holesused > 0;
  roll += ", \"nearest_steps\": " + optional(any, uint64_t(plan.nearest)) +
          ", \"farthest_steps\": " + optional(any, uint64_t(plan.farthest));
  if (opt.mm.given) {
    midiwide c = opt.mm.carriage;
    auto mm = [&](int64_t steps) {
      return any ? decimals(c * uint64_t(steps), picometres, 2) : std::string("null");
    };
    roll += ", \"width_mm\": " + mm(plan.farthest - plan.nearest) +
            ", \"nearest_mm\": " + mm(plan.nearest) +
            ", \"farthest_mm\": " + mm(plan.farthest) + ", \"length_m\": " +
            decimals(midiwide(plan.rollersteps) * opt.mm.roller,
                     1000 * midiwide(picometres), 3);
  }
  out += field("roll", roll + "}");
  out += "  \"time\": {\"roller_us\": " + number(plan.rollerus) +
         ", \"punch_us\": " + number(plan.punchus) +
         ", \"carriage_steps\": " + number(plan.carriagesteps) +
         ", \"carriage_us\": " + number(plan.carriageus) +
         ", \"total_us\": " + number(plan.totalus) + ", \"roller\": \"" +
         clock(plan.rollerus) + "\", \"punches\": \"" + clock(plan.punchus) +
         "\", \"carriage\": \"" + clock(plan.carriageus) + "\", \"total\": \"" +
         clock(plan.totalus) + "\"}\n}\n";
  return out;
}
