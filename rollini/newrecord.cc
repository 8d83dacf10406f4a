/*
 * Builds a first setup record from a list of notes. parsenotes turns text, such as a built-in
 * scale, into note numbers; newrecord spaces the holes evenly and passes their distances to
 * newrecordat, which does the writing. defaultrecord takes that whole path with the first scale,
 * then puts its own limit in place.
 */
#include "newrecord.h"

#include <cstdlib>
#include <cstring>

#include "midi.h"
#include "record.h"
#include "settings.h"

namespace {

// clang-format off
const std::vector<scale> builtin = {
    // The 88 keys of a piano, A0 to C8.
    {"piano88", "A0..C8", true},
    // Paper-strip music boxes: 15 and 20 notes of C major, without sharps
    // or flats; 30 notes with the semitones of the middle two octaves.
    {"musicbox15", "C4,D4,E4,F4,G4,A4,B4,C5,D5,E5,F5,G5,A5,B5,C6", false},
    {"musicbox20", "C4,D4,E4,F4,G4,A4,B4,C5,D5,E5,F5,G5,A5,B5,C6,D6,E6,F6,G6,A6", false},
    {"musicbox30", "C3,D3,G3,A3,B3,C4,D4,E4,F4..B5,C6,D6,E6", false},
};
// clang-format on

// One note: a number 0 to 127 or a name.
bool parseone(const std::string &s, int *note) {
  if (parsenote(s, note)) {
    return true;
  }
  // At most three digits keeps n below 1000, so the sum cannot overflow before the range test.
  if (s.empty() || s.size() > 3) {
    return false;
  }
  int n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') {
      return false;
    }
    n = 10 * n + (c - '0');
  }
  if (n >= midinotes) {
    return false;
  }
  *note = n;
  return true;
}

}  // namespace

const std::vector<scale> &scales() {
  return builtin;
}

bool parsenotes(const std::string &list, std::vector<int> *notes, std::string *error) {
  notes->clear();
  size_t at = 0;
  while (true) {
    size_t comma = list.find(',', at);
    std::string item =
        list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    size_t dots = item.find("..");
    int from, to;
    bool ok = dots == std::string::npos ? parseone(item, &from)
                                        : parseone(item.substr(0, dots), &from) &&
                                              parseone(item.substr(dots + 2), &to);
    if (!ok) {
      *error = "bad note '" + item +
               "' (a number 0 to 127, a name from C-1 to G9 such as F#4 or Bb3, or a run "
               "such as F4..B5)";
      return false;
    }
    // A single note is a run of one, so the loop below serves both; to is not set by the parsing
    // in that case.
    if (dots == std::string::npos) {
      to = from;
    } else if (to < from) {
      *error = "the run '" + item + "' goes down";
      return false;
    }
    for (int n = from; n <= to; n++) {
      notes->push_back(n);
    }
    // Tested after each item, so an overlong list stops early. On any failure notes keeps what was
    // read so far.
    if (notes->size() > static_cast<size_t>(holecount)) {
      *error = "more than the " + std::to_string(holecount) + " holes of a record";
      return false;
    }
    if (comma == std::string::npos) {
      return true;
    }
    at = comma + 1;
  }
}

void newrecordat(const std::vector<int> &notes, const std::vector<int32_t> &distances,
                 int32_t limit, unsigned char *rec) {
  memset(rec, 0, recordsize);
  // The limit is one of these settings, so the loop must run before the limit is set below, or the
  // initial value would replace it.
  for (const setting &s : settings) {
    setshown(s, 0, s.initial, rec);
  }
  int holes = static_cast<int>(notes.size());
  rec[notecount] = static_cast<unsigned char>(holes);
  for (int k = 1; k <= holes; k++) {
    setshown(holefields[notefield], k, notes[k - 1], rec);
    setshown(holefields[distancefield], k, distances[size_t(k - 1)], rec);
  }
  setlong(rec, carriagelimit, limit);
}

void newrecord(const std::vector<int> &notes, int32_t first, int32_t pitch,
               unsigned char *rec) {
  std::vector<int32_t> distances;
  for (size_t k = 0; k < notes.size(); k++) {
    // Widened to 64 bits so that the product cannot overflow before the cast. With first 400 and
    // pitch 100, hole 1 lies at 400 and hole 88 at 400 + 87 x 100 = 9100.
    distances.push_back(static_cast<int32_t>(first + int64_t(k) * pitch));
  }
  newrecordat(notes, distances,
              static_cast<int32_t>(first + int64_t(notes.size()) * pitch), rec);
}

void defaultrecord(unsigned char *rec) {
  std::vector<int> notes;
  std::string error;
  parsenotes(builtin[0].notes, &notes, &error);
  newrecord(notes, defaultfirst, defaultpitch, rec);
  // The limit the record has always had: 400 steps past hole 88.
  const setting &limit = settingat(carriagelimit);
  // Replaces the 9200 (400 + 88 x 100) that newrecord has just set, so this must come after it.
  setshown(limit, 0, limit.initial, rec);
}
