// libFuzzer target: any bytes as a MIDI file, read, fitted to a record and
// planned on it; 670 of them and more also as a record, checked, and fitted
// against and planned on when it has no error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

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

// A plan agrees with itself and with the fit of the same note-ons.
void plan(const midisong &song, const unsigned char *rec, int pick, int transpose,
          int channel) {
  planoptions opt;
  opt.transpose = transpose;
  opt.channel = channel;
  opt.fold = (pick & 1) != 0;
  opt.minrepeat = 1 + uint64_t(pick % 5);
  opt.increment = pick % 3 == 0 ? 0 : 1 + uint64_t(pick) * 997;
  if (pick % 4 == 0) {
    opt.mm = {true, 1 + uint64_t(pick) * 1000003, picometres / 10};
  }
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
  expect(p.findings.size() == p.merged + p.close);
  expect(p.punches.size() == p.punched);
  uint64_t last = 0, close = 0;
  for (const planhole &h : p.punches) {
    expect(h.increment >= last && h.hole >= 1 && h.hole <= rec[notecount]);
    last = h.increment;
    close += h.kind == planclose ? 1 : 0;
  }
  expect(close <= p.close);
  expect(p.increments == (p.punches.empty() ? 0 : last + 1));
  expect(p.rollersteps == p.increments * uint64_t(longat(rec, rollersteps)));
  expect(p.holesused <= rec[notecount] && (p.holesused == 0) == p.punches.empty());
  expect(p.totalus == p.rollerus + p.punchus + p.carriageus);
  expect(!p.shortest.found || p.shortest.hole >= 1);
  expect(planclean(p) == (p.missing == 0 && p.findings.empty()));
  expect(!plantext("song.mid", "roll.ini", song, rec, p, opt).empty());
  expect(!planjson("song.mid", "roll.ini", song, rec, p, opt).empty());
  expect(!plansvg("song.mid", "roll.ini", song, rec, p, opt).empty());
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
  if (isrecord) {
    fit(song, data, transpose, channel);
    if (!haserrors(data)) {
      plan(song, data, pick, transpose, channel);
    }
  }
  return 0;
}
