// libFuzzer target: any bytes as a MIDI file, read and fitted to a record;
// 670 of them and more also as a record, checked and fitted against.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "midi.h"
#include "record.h"
#include "rollinicheck.h"
#include "rollinidefault.h"
#include "rollinifit.h"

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
  if (isrecord) {
    fit(song, data, transpose, channel);
  }
  return 0;
}
