// libFuzzer target: any bytes as a MIDI file, read, fitted to a record,
// planned and arranged on it, its notes struck or held, with pedals' holes
// or none; 670 of them and more also as a record, checked, and fitted
// against, planned and arranged on when it has no error.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "arrange.h"
#include "check.h"
#include "fit.h"
#include "midi.h"
#include "newrecord.h"
#include "plan.h"
#include "planjson.h"
#include "plansvg.h"
#include "plantext.h"
#include "record.h"

namespace {

// Stops the run, as a crash would, when a result contradicts itself.
void expect(bool ok) {
  if (!ok) {
    abort();
  }
}

void fit(const midisong &song, const unsigned char *rec, int transpose, int channel) {
  fitoptions opt;
  opt.transpose = transpose;
  opt.channel = channel;
  fitresult r = fitsong(song, rec, opt);
  uint64_t at = 0;
  for (const fitmissing &m : r.missingat) {
    at += m.count;
    expect(m.count > 0 && m.firsttick != nevertick);
  }
  expect(at == r.missing[transpose + fitspan]);
  for (uint64_t m : r.missing) {
    expect(m <= r.noteons);
  }
  for (int i = 1; i < fitbest; i++) {
    expect(r.missing[r.best[i - 1] + fitspan] <= r.missing[r.best[i] + fitspan]);
  }
  expect(!fittext("song.mid", "roll.ini", song, r, opt).empty());
}

// Whether write puts something into a stream.
template <typename F>
bool written(F write) {
  char *text = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&text, &size);
  expect(f != nullptr);
  write(f);
  expect(fclose(f) == 0);
  free(text);
  return size > 0;
}

// The options of a plan, picked by the input's last byte.
planoptions optionsof(int pick, int transpose, int channel) {
  planoptions opt;
  opt.transpose = transpose;
  opt.channel = channel;
  opt.fold = (pick & 1) != 0;
  opt.minrepeat = 1 + uint64_t(pick % 5);
  opt.increment = pick % 3 == 0 ? 0 : 1 + uint64_t(pick) * 997;
  if (pick % 4 == 0) {
    opt.mm = {true, 1 + uint64_t(pick) * 1000003, picometres / 10};
  }
  // Notes held on one input in two, a chain of 1 to 3, pedals' holes on
  // some (past the holes in use on a few).
  opt.held = (pick >> 1 & 1) != 0 ? 1 : pick % 3 == 0 ? -1 : 0;
  opt.sizes.held = pick % 5 == 0 ? 1 : 0;
  opt.chain = 1 + uint64_t(pick >> 2) % 3;
  opt.sizes.sustainhole = pick % 7 < 3 ? pick % 7 : 0;
  opt.sizes.softhole = pick % 11 < 3 ? 200 * (pick % 11 == 2) + pick % 11 : 0;
  return opt;
}

// The options of a plan of song on rec, held notes and pedals only on a
// roll of a few thousand increments (when struck, and to the song's last
// event, where a note never let go ends): a held note may make a chain of
// any length, and its pictures would outgrow the run.
planoptions boundedof(const midisong &song, const unsigned char *rec, int pick,
                      int transpose, int channel) {
  planoptions opt = optionsof(pick, transpose, channel), struck = opt;
  struck.held = 0;
  struck.sizes.sustainhole = struck.sizes.softhole = 0;
  planresult p;
  std::string why;
  if (!plansong(song, rec, struck, &p, &why) || p.increments > 2000) {
    return struck;
  }
  midieventwalk walk{};
  midievent e;
  uint64_t last = 0;
  while (midinextevent(song, &walk, &e)) {
    last = e.tick;
  }
  if (midimilliseconds(song, last) > 2000 * p.increment / 1000) {
    return struck;
  }
  return opt;
}

// A plan agrees with itself and with the fit of the same note-ons.
void plan(const midisong &song, const unsigned char *rec, int pick, int transpose,
          int channel) {
  planoptions opt = boundedof(song, rec, pick, transpose, channel);
  planresult p;
  std::string why;
  if (!plansong(song, rec, opt, &p, &why)) {
    expect(!why.empty());
    return;
  }
  expect(p.noteons == p.fit.noteons);
  expect(p.punched + p.merged + p.missing == p.noteons);
  expect(p.folded <= p.punched + p.merged);
  expect(opt.fold || p.missing == p.fit.missing[transpose + fitspan]);
  expect(p.punches == p.notepunches + p.pedalpunches[0] + p.pedalpunches[1]);
  expect(p.held ? p.notepunches >= p.punched : p.notepunches == p.punched);
  // A second walk gives what the first counted: the findings in time order,
  // the punches in time order with their final kinds.
  planwalk walk;
  planbegin(&walk, song, rec, opt);
  planstep step;
  uint64_t last = 0, lastfound = 0, punches = 0, close = 0, merged = 0, findings = 0;
  // Each increment's motion: its punches those given since the last one, in
  // order of distance one way or the other, from where the last one ended.
  uint64_t sincemoved = 0, carriagesteps = 0;
  int64_t carriageat = longat(rec, baseline);
  // Each hole's chain: open from its first punch to its last, the punches
  // between --chain increments apart.
  bool open[holecount + 1] = {};
  uint64_t lastof[holecount + 1] = {};
  planstepkind k;
  while ((k = plannext(&walk, &step)) != planended && k != planfailed) {
    if (k == planpunched) {
      const planhole &h = step.punch;
      expect(h.increment >= last && h.hole >= 1 && h.hole <= rec[notecount]);
      expect(sincemoved == 0 || h.increment == last);
      expect(h.first ? !open[h.hole]
                     : open[h.hole] && h.increment == lastof[h.hole] + opt.chain);
      expect(h.first || h.kind == planpunch);
      expect((h.pedal >= 0) == (h.note < 0) &&
             (h.pedal < 0 || h.hole == p.pedalhole[h.pedal]));
      expect(p.held || h.pedal >= 0 || (h.first && h.last));
      open[h.hole] = !h.last;
      lastof[h.hole] = h.increment;
      last = h.increment;
      punches++;
      sincemoved++;
      close += h.kind == planclose ? 1 : 0;
      merged += h.kind == planmerged ? 1 : 0;
    } else if (k == planmoved) {
      const planmotion &m = *step.motion;
      expect(m.increment == last && uint64_t(m.count) == sincemoved &&
             m.from == carriageat);
      bool out = m.count < 2 || m.at[0] < m.at[1];
      uint64_t steps = 0;
      for (int i = 0; i < m.count; i++) {
        expect(m.at[i] == longat(rec, holedistanceat(m.punch[i].hole)));
        expect(i == 0 || (m.at[i] > m.at[i - 1]) == out);
        steps += uint64_t(std::abs(m.at[i] - (i == 0 ? m.from : m.at[i - 1])));
      }
      expect(steps == m.carriagesteps);
      carriagesteps += steps;
      carriageat = m.at[m.count - 1];
      sincemoved = 0;
    } else {
      const planfinding &f = step.finding;
      expect(f.increment >= lastfound && (f.kind == planclose || f.kind == planmerged));
      expect((f.gap == 0) == (f.kind == planmerged));
      lastfound = f.increment;
      findings++;
    }
  }
  expect(k == planended && plannext(&walk, &step) == planended);
  expect(sincemoved == 0 && carriagesteps == p.carriagesteps);
  for (bool o : open) {
    expect(!o);
  }
  expect(findings == p.merged + p.close + p.pedalclose[0] + p.pedalclose[1]);
  expect(punches == p.punches);
  expect(close <= p.close && merged <= p.merged);
  expect(p.increments == (punches == 0 ? 0 : last + 1));
  expect(p.rollersteps == p.increments * uint64_t(longat(rec, rollersteps)));
  expect(p.holesused <= rec[notecount] && (p.holesused == 0) == (punches == 0));
  expect(p.totalus == p.rollerus + p.punchus + p.carriageus);
  expect(!p.shortest.found || p.shortest.hole >= 1);
  expect(planclean(p) == (p.missing == 0 && findings == 0));
  expect(
      written([&](FILE *f) { plantext(f, "song.mid", "roll.ini", song, rec, p, opt); }));
  expect(
      written([&](FILE *f) { planjson(f, "song.mid", "roll.ini", song, rec, p, opt); }));
  expect(
      written([&](FILE *f) { plansvg(f, "song.mid", "roll.ini", song, rec, p, opt); }));
}

// The punches of a walk of the plan: increment, hole and note of each.
std::vector<std::vector<uint64_t>> punchesof(const midisong &song,
                                             const unsigned char *rec,
                                             const planoptions &opt, planresult *result) {
  std::vector<std::vector<uint64_t>> punches;
  planwalk *walk = new planwalk;
  planbegin(walk, song, rec, opt);
  planstep step;
  planstepkind k;
  while ((k = plannext(walk, &step)) != planended && k != planfailed) {
    if (k == planpunched) {
      punches.push_back(
          {step.punch.increment, uint64_t(step.punch.hole), uint64_t(step.punch.note)});
    }
  }
  expect(k == planended);
  *result = walk->plan;
  delete walk;
  return punches;
}

// An arrangement, read back and planned with its increment and minimum
// repeat on the record's channel, punches what it kept: the same holes at
// the same increments, nothing merged or missing, none too close but those
// kept.
void arrange(const midisong &song, const unsigned char *rec, int pick, int transpose,
             int channel) {
  // As arrange starts: the punches too close left out, unless --keep-close.
  planoptions opt = boundedof(song, rec, pick, transpose, channel);
  opt.leaveclose = arrangeplan().leaveclose && (pick & 2) == 0;
  arrangement a;
  std::string why;
  if (!arrangesong(song, "song.mid", "roll.ini", rec, opt, &a, &why)) {
    expect(!why.empty());
    return;
  }
  const planresult &p = a.plan;
  expect(p.noteons == p.fit.noteons);
  expect(p.punched + p.merged + p.missing + (opt.leaveclose ? p.close : 0) == p.noteons);
  expect(!arrangetext("song.mid", "roll.ini", "out.mid", song, rec, a, opt).empty());
  expect(arrangewhole(a, opt) ==
         (p.merged == 0 && p.missing == 0 && (!opt.leaveclose || p.close == 0)));
  const miditiming &t = a.timing;
  expect(t.tickus * t.ticksperincrement == p.increment &&
         uint64_t(t.ticksperquarter) * t.tickus == t.usperquarter);
  if (a.size > 1 << 20) {
    return;  // only counted
  }
  char *bytes = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&bytes, &size);
  expect(f != nullptr);
  arrangewrite(f, song, rec, opt, a);
  expect(fclose(f) == 0);
  expect(a.size == size);
  midisong back;
  midierror error;
  expect(readmidi(reinterpret_cast<const unsigned char *>(bytes), size, &back, &error));
  free(bytes);
  expect(back.format == 0 && back.tracks == 1 && back.warnings.empty());
  expect(back.ticksperquarter == t.ticksperquarter);
  planoptions again;
  again.channel = a.channel + 1;
  again.minrepeat = opt.minrepeat;
  again.increment = p.increment;
  again.held = p.held ? 1 : 0;
  again.chain = opt.chain;
  again.sizes = opt.sizes;
  planresult arranged, replanned;
  expect(punchesof(back, rec, again, &replanned) == punchesof(song, rec, opt, &arranged));
  expect(replanned.noteons == p.punched && replanned.punched == p.punched);
  expect(replanned.merged == 0 && replanned.missing == 0 && replanned.folded == 0);
  expect(replanned.close == (opt.leaveclose ? 0 : p.close));
  expect(replanned.increments == p.increments &&
         replanned.carriagesteps == p.carriagesteps);
  for (int q = 0; q < midipedals; q++) {
    expect(replanned.presses[q] == p.presses[q] &&
           replanned.pedalclose[q] == (opt.leaveclose ? 0 : p.pedalclose[q]));
  }
}

bool haserrors(const unsigned char *rec) {
  for (const finding &f : checkrecord(rec)) {
    if (f.error) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  bool isrecord = size >= size_t(recordsize);
  if (isrecord) {
    std::vector<finding> findings = checkrecord(data);
    expect(!checktext("roll.ini", data, findings).empty());
  }
  midisong song;
  midierror error;
  if (!readmidi(data, size, &song, &error)) {
    expect(error.offset <= size && !error.text.empty());
    return 0;
  }
  unsigned char rec[recordsize];
  defaultrecord(rec);
  int pick = size > 0 ? data[size - 1] : 0;
  int transpose = pick % (2 * fitspan + 1) - fitspan;
  int channel = pick % (midichannels + 1);
  fit(song, rec, transpose, channel);
  plan(song, rec, pick, transpose, channel);
  arrange(song, rec, pick, transpose, channel);
  // Each note on two holes, so that repeats take turns: which hole a
  // note-on takes depends on the punches before it.
  unsigned char twice[recordsize];
  defaultrecord(twice);
  for (int k = 1; k <= holesinuse(twice); k++) {
    twice[holenoteat(k)] = uint8_t(twice[holenoteat(1)] + (k - 1) / 2);
  }
  expect(!haserrors(twice));
  arrange(song, twice, pick, transpose, channel);
  if (isrecord) {
    fit(song, data, transpose, channel);
    if (!haserrors(data)) {
      plan(song, data, pick, transpose, channel);
      arrange(song, data, pick, transpose, channel);
    }
  }
  return 0;
}
