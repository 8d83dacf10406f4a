#include "midi.h"

#include <algorithm>
#include <cstdio>

namespace {

__extension__ typedef unsigned __int128 u128;

const size_t chunkheader = 8;  // four-letter type, 32-bit length
const size_t headerdata = 6;   // format, tracks, division

// The channel events by the upper half of their status byte (0x8 to 0xE).
struct channelevent {
  const char *name;
  int databytes;
};
const channelevent channelevents[7] = {
    {"note-off", 2},       {"note-on", 2},        {"key pressure", 2},
    {"control change", 2}, {"program change", 1}, {"channel pressure", 1},
    {"pitch bend", 2},
};

const int endoftrack = 0x2f;
const int tempometa = 0x51;
const int metermeta = 0x58;
const int maxdenominator = 6;  // a 64th note

bool fail(midierror *error, size_t offset, const std::string &text) {
  error->offset = offset;
  error->text = text;
  return false;
}

std::string hexbyte(unsigned b) {
  char s[12];  // wide enough for any unsigned: GCC does not always see the mask
  snprintf(s, sizeof s, "0x%02X", b & 0xffu);
  return s;
}

uint32_t big32(const unsigned char *p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

unsigned big16(const unsigned char *p) {
  return unsigned(p[0]) << 8 | p[1];
}

// One track's bytes, data[begin, end), read from pos.
struct trackreader {
  const unsigned char *data;
  size_t pos, end;
  int track;  // from 1
  midierror *error;
  std::vector<unsigned char> *packed;  // the track's events go here
  uint64_t lastevent;                  // the tick of the track's event kept before
};

// An event packed as midisong::eventbytes has them: code is 0 for a
// note-on, 1 for a note-off, 2 + the pedal for a pedal's change. The ticks
// of a song stay below 2^53 (at most 2^24 events of at most 2^28 ticks
// each), so the ticks shifted by 6 always fit.
void packevent(std::vector<unsigned char> *out, uint64_t ticks, int code, int channel,
               int data) {
  uint64_t v = ticks << 6 | uint64_t(code) << 4 | uint64_t(channel);
  while (v >= 0x80) {
    out->push_back(static_cast<unsigned char>(v | 0x80));
    v >>= 7;
  }
  out->push_back(static_cast<unsigned char>(v));
  out->push_back(static_cast<unsigned char>(data));
}

// The packed event at bytes[*pos] (before end): the ticks since the one
// before, its code, channel and data; *pos moves past it.
bool unpackevent(const unsigned char *bytes, size_t end, size_t *pos, uint64_t *ticks,
                 uint8_t *code, uint8_t *channel, uint8_t *data) {
  uint64_t v = 0;
  for (int shift = 0; *pos < end && shift < 64; shift += 7) {
    unsigned char b = bytes[(*pos)++];
    v |= uint64_t(b & 0x7f) << shift;
    if ((b & 0x80) == 0) {
      if (*pos >= end) {
        return false;
      }
      *ticks = v >> 6;
      *code = static_cast<uint8_t>(v >> 4 & 0x03);
      *channel = static_cast<uint8_t>(v & 0x0f);
      *data = bytes[(*pos)++];
      return true;
    }
  }
  return false;
}

// Where each track's packed events lie in one buffer: [begin, end).
struct packedtrack {
  size_t begin, end;
};

// The next event of each track in a merge of the tracks.
struct mergehead {
  uint64_t tick;
  size_t track;  // the order of the file: at one tick, the earlier track first
  size_t pos;    // after the event
  uint8_t code, channel, data;
};

bool mergeafter(const mergehead &a, const mergehead &b) {
  return a.tick != b.tick ? a.tick > b.tick : a.track > b.track;
}

// Merges the tracks' packed events, each in time order, into one list by
// tick and, at one tick, in the order of the file (tracks in their order).
std::vector<unsigned char> mergetracks(const std::vector<unsigned char> &packed,
                                       const std::vector<packedtrack> &tracks) {
  std::vector<unsigned char> out;
  // A merged event's ticks since the one before are at most its ticks since
  // the one before in its track: the merge is no longer.
  out.reserve(packed.size());
  std::vector<mergehead> heads;
  auto next = [&](size_t track, size_t pos, uint64_t tick) {
    mergehead h{tick, track, pos, 0, 0, 0};
    uint64_t ticks;
    if (pos < tracks[track].end && unpackevent(packed.data(), tracks[track].end, &h.pos,
                                               &ticks, &h.code, &h.channel, &h.data)) {
      h.tick = tick + ticks;
      heads.push_back(h);
      std::push_heap(heads.begin(), heads.end(), mergeafter);
    }
  };
  for (size_t t = 0; t < tracks.size(); t++) {
    next(t, tracks[t].begin, 0);
  }
  uint64_t tick = 0;
  while (!heads.empty()) {
    std::pop_heap(heads.begin(), heads.end(), mergeafter);
    mergehead h = heads.back();
    heads.pop_back();
    packevent(&out, h.tick - tick, h.code, h.channel, h.data);
    tick = h.tick;
    next(h.track, h.pos, h.tick);
  }
  return out;
}

std::string trackname(const trackreader &r) {
  return "track " + std::to_string(r.track);
}

// A variable-length number: 7 bits a byte, most significant first, at most
// four bytes.
bool readvarlen(trackreader *r, uint32_t *value) {
  size_t start = r->pos;
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) {
    if (r->pos >= r->end) {
      return fail(r->error, start,
                  trackname(*r) + " ends inside a variable-length number");
    }
    unsigned char b = r->data[r->pos++];
    v = v << 7 | (b & 0x7fu);
    if ((b & 0x80) == 0) {
      *value = v;
      return true;
    }
  }
  return fail(r->error, start, "variable-length number longer than 4 bytes");
}

// Skips length bytes of an event that started at start.
bool skip(trackreader *r, size_t start, uint32_t length, const char *what) {
  if (length > r->end - r->pos) {
    return fail(r->error, start,
                std::string(what) + " of " + std::to_string(length) +
                    " bytes runs past the end of " + trackname(*r));
  }
  r->pos += length;
  return true;
}

bool readmeta(trackreader *r, size_t start, uint64_t tick, midisong *song, bool *ended) {
  if (r->pos >= r->end) {
    return fail(r->error, start, trackname(*r) + " ends inside a meta event");
  }
  int type = r->data[r->pos++];
  uint32_t length;
  if (!readvarlen(r, &length)) {
    return false;
  }
  size_t at = r->pos;
  if (!skip(r, start, length, "meta event")) {
    return false;
  }
  const unsigned char *p = r->data + at;
  if (type == endoftrack) {
    *ended = true;
  } else if (type == tempometa) {
    if (length != 3) {
      return fail(r->error, start,
                  "tempo of " + std::to_string(length) + " bytes, 3 expected");
    }
    uint32_t us = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    song->tempos.push_back({tick, us});
  } else if (type == metermeta) {
    if (length != 4) {
      return fail(r->error, start,
                  "time signature of " + std::to_string(length) + " bytes, 4 expected");
    }
    if (p[0] == 0) {
      return fail(r->error, start, "time signature with 0 beats in the bar");
    }
    if (p[1] > maxdenominator) {
      return fail(r->error, start,
                  "time signature with a beat of 1/2^" + std::to_string(p[1]) +
                      " note, at most 1/64 expected");
    }
    song->meters.push_back({tick, p[0], p[1]});
  }
  return true;
}

bool readchannelevent(trackreader *r, size_t start, int status, uint64_t tick,
                      midisong *song) {
  const channelevent &e = channelevents[(status >> 4) - 8];
  unsigned char b[2] = {0, 0};
  for (int i = 0; i < e.databytes; i++) {
    if (r->pos >= r->end) {
      return fail(r->error, start, trackname(*r) + " ends inside a " + e.name + " event");
    }
    b[i] = r->data[r->pos];
    if (b[i] & 0x80) {
      return fail(
          r->error, r->pos,
          std::string(e.name) + " data byte " + hexbyte(b[i]) + " has its top bit set");
    }
    r->pos++;
  }
  const int channel = status & 0x0f, type = status & 0xf0;
  int code = -1;
  if (type == 0x90 && b[1] > 0) {
    // Tracks are read one after the other, so an earlier note may come later.
    song->noteons[channel][b[0]]++;
    song->firsttick[channel][b[0]] = std::min(song->firsttick[channel][b[0]], tick);
    code = 0;
  } else if (type == 0x80 || type == 0x90) {
    code = 1;
  } else if (type == 0xb0) {
    for (int p = 0; p < midipedals; p++) {
      if (b[0] == midipedalcontrol[p]) {
        song->pedals[channel][p]++;
        code = 2 + p;
      }
    }
  }
  if (code >= 0) {
    packevent(r->packed, tick - r->lastevent, code, channel, code < 2 ? b[0] : b[1]);
    r->lastevent = tick;
  }
  return true;
}

bool readtrack(trackreader *r, midisong *song) {
  uint64_t tick = 0;
  int running = 0;  // the last channel status byte, 0 for none
  bool ended = false;
  while (r->pos < r->end && !ended) {
    uint32_t delta;
    if (!readvarlen(r, &delta)) {
      return false;
    }
    tick += delta;
    size_t start = r->pos;
    if (r->pos >= r->end) {
      return fail(r->error, start, trackname(*r) + " ends after a delta time");
    }
    int status = r->data[r->pos];
    if (status < 0x80) {
      if (running == 0) {
        return fail(r->error, start,
                    "data byte " + hexbyte(status) + " with no running status");
      }
      status = running;
    } else {
      r->pos++;
    }
    if (status == 0xff) {
      if (!readmeta(r, start, tick, song, &ended)) {
        return false;
      }
    } else if (status == 0xf0 || status == 0xf7) {
      uint32_t length;
      if (!readvarlen(r, &length) || !skip(r, start, length, "SysEx event")) {
        return false;
      }
    } else if (status >= 0xf0) {
      return fail(r->error, start,
                  "status byte " + hexbyte(status) + " does not belong in a MIDI file");
    } else {
      running = status;
      if (!readchannelevent(r, start, status, tick, song)) {
        return false;
      }
    }
  }
  if (ended && r->pos < r->end) {
    song->warnings.push_back({r->pos, trackname(*r) + ": " +
                                          std::to_string(r->end - r->pos) +
                                          " bytes after its End of Track are not read"});
  }
  return true;
}

bool readheader(const unsigned char *data, size_t size, midisong *song, int *tracks,
                size_t *next, midierror *error) {
  if (size == 0) {
    return fail(error, 0, "empty file, not a MIDI file");
  }
  if (size < 4 || std::string(reinterpret_cast<const char *>(data), 4) != "MThd") {
    return fail(error, 0, "no \"MThd\" header, not a MIDI file");
  }
  if (size < chunkheader + headerdata) {
    return fail(error, size, "file ends inside the header");
  }
  uint32_t length = big32(data + 4);
  if (length < headerdata) {
    return fail(error, 4,
                "header of " + std::to_string(length) + " bytes, at least 6 expected");
  }
  if (length > size - chunkheader) {
    return fail(error, 4,
                "header of " + std::to_string(length) +
                    " bytes runs past the end of "
                    "the file");
  }
  unsigned format = big16(data + 8);
  if (format == 2) {
    return fail(error, 8, "format 2 (independent patterns) is not read, only 0 and 1");
  }
  if (format > 2) {
    return fail(error, 8, "unknown format " + std::to_string(format));
  }
  song->format = int(format);
  *tracks = int(big16(data + 10));
  unsigned division = big16(data + 12);
  if (division & 0x8000) {
    int fps = -int(static_cast<signed char>(data[12]));
    if (fps != 24 && fps != 25 && fps != 29 && fps != 30) {
      return fail(error, 12,
                  "SMPTE time of " + std::to_string(fps) +
                      " frames per second, 24, 25, 29 or 30 expected");
    }
    if (data[13] == 0) {
      return fail(error, 13, "SMPTE time with 0 ticks per frame");
    }
    song->framespersecond = fps;
    song->ticksperframe = data[13];
  } else {
    if (division == 0) {
      return fail(error, 12, "0 ticks per quarter note");
    }
    song->ticksperquarter = int(division);
  }
  *next = chunkheader + length;
  return true;
}

}  // namespace

bool readmidi(const unsigned char *data, size_t size, midisong *song, midierror *error) {
  *song = midisong{};
  for (auto &channel : song->firsttick) {
    std::fill(std::begin(channel), std::end(channel), nevertick);
  }
  int tracks = 0;
  size_t pos = 0;
  if (!readheader(data, size, song, &tracks, &pos, error)) {
    return false;
  }
  // Each track's events, packed one track after the other; an event kept
  // takes at least 3 bytes of the file (a delta time and two data bytes)
  // and, packed, seldom more: the reserve is never outgrown but by songs of
  // far-apart events.
  std::vector<unsigned char> packed;
  packed.reserve(size);
  std::vector<packedtrack> withnotes;  // the tracks with events kept
  while (song->tracks < tracks) {
    if (pos >= size) {
      return fail(error, size,
                  "the file ends after " + std::to_string(song->tracks) + " of the " +
                      std::to_string(tracks) + " tracks its header announces");
    }
    if (size - pos < chunkheader) {
      return fail(
          error, pos,
          "chunk header cut short: " + std::to_string(size - pos) + " of 8 bytes");
    }
    uint32_t length = big32(data + pos + 4);
    bool istrack = std::string(reinterpret_cast<const char *>(data + pos), 4) == "MTrk";
    std::string what =
        istrack ? "track " + std::to_string(song->tracks + 1) : std::string("chunk");
    if (length > size - pos - chunkheader) {
      return fail(error, pos + 4,
                  what + " of " + std::to_string(length) + " bytes runs past the end " +
                      "of the file (" + std::to_string(size - pos - chunkheader) +
                      " left)");
    }
    if (istrack) {
      trackreader r{data,
                    pos + chunkheader,
                    pos + chunkheader + length,
                    song->tracks + 1,
                    error,
                    &packed,
                    0};
      size_t begin = packed.size();
      if (!readtrack(&r, song)) {
        return false;
      }
      if (packed.size() > begin) {
        withnotes.push_back({begin, packed.size()});
      }
      song->tracks++;
    }
    pos += chunkheader + length;
  }
  auto bytick = [](const auto &a, const auto &b) { return a.tick < b.tick; };
  std::stable_sort(song->tempos.begin(), song->tempos.end(), bytick);
  std::stable_sort(song->meters.begin(), song->meters.end(), bytick);
  // Each track is in time order already: the events of one track are the
  // list as they are.
  if (withnotes.size() > 1) {
    std::vector<unsigned char> merged = mergetracks(packed, withnotes);
    packed = std::vector<unsigned char>();  // given back before the next is kept
    song->eventbytes.swap(merged);
  } else {
    song->eventbytes.swap(packed);
  }
  return true;
}

bool midinextevent(const midisong &song, midieventwalk *walk, midievent *e) {
  uint64_t ticks;
  uint8_t code;
  if (walk->pos >= song.eventbytes.size() ||
      !unpackevent(song.eventbytes.data(), song.eventbytes.size(), &walk->pos, &ticks,
                   &code, &e->channel, &e->data)) {
    return false;
  }
  walk->tick += ticks;
  e->tick = walk->tick;
  e->kind = code < 2 ? code : uint8_t(midipedal);
  e->pedal = code < 2 ? 0 : uint8_t(code - 2);
  return true;
}

bool midinextnoteon(const midisong &song, midieventwalk *walk, midinoteon *n) {
  midievent e;
  while (midinextevent(song, walk, &e)) {
    if (e.kind == midion) {
      *n = {e.tick, e.channel, e.data};
      return true;
    }
  }
  return false;
}

uint64_t midimilliseconds(const midisong &song, uint64_t tick) {
  // The time as num / den seconds, exactly.
  u128 num = 0, den;
  if (song.ticksperquarter == 0) {
    bool dropframe = song.framespersecond == 29;
    num = u128(tick) * (dropframe ? 1001 : 1);
    den = u128(dropframe ? 30000 : song.framespersecond) * song.ticksperframe;
  } else {
    uint64_t from = 0;
    uint32_t us = 500000;  // a quarter note's length until the first change
    for (const miditempo &t : song.tempos) {
      if (t.tick >= tick) {
        break;
      }
      num += u128(t.tick - from) * us;
      from = t.tick;
      us = t.usperquarter;
    }
    num += u128(tick - from) * us;
    den = u128(song.ticksperquarter) * 1000000;
  }
  return uint64_t((2000 * num + den) / (2 * den));
}

bool midibarbeat(const midisong &song, uint64_t tick, uint64_t *bar, uint64_t *beat) {
  midicursor cursor;
  return midibarbeatat(song, &cursor, tick, bar, beat);
}

uint64_t midiunit(const midisong &song) {
  if (song.ticksperquarter > 0) {
    return uint64_t(song.ticksperquarter);
  }
  uint64_t frames = song.framespersecond == 29 ? 3 : uint64_t(song.framespersecond);
  return frames * uint64_t(song.ticksperframe);
}

midiwide midiunits(const midisong &song, midicursor *c, uint64_t tick) {
  if (song.ticksperquarter == 0) {
    // A tick of 1 / (fps x tpf) s is 10^6 units; one of 1001 / (30000 x tpf) s,
    // 1001 x 10^6 / 10^4 = 100100 units of 1 / (3 x tpf) us.
    return midiwide(tick) * (song.framespersecond == 29 ? 100100 : 1000000);
  }
  while (c->tempo < song.tempos.size() && song.tempos[c->tempo].tick < tick) {
    const miditempo &t = song.tempos[c->tempo++];
    c->units += midiwide(t.tick - c->tempotick) * c->usperquarter;
    c->tempotick = t.tick;
    c->usperquarter = t.usperquarter;
  }
  return c->units + midiwide(tick - c->tempotick) * c->usperquarter;
}

bool midibarbeatat(const midisong &song, midicursor *c, uint64_t tick, uint64_t *bar,
                   uint64_t *beat) {
  if (song.ticksperquarter == 0 || song.meters.empty()) {
    return false;
  }
  // Positions in ticks times 2^denominator, so that a beat, 4 x ticks per
  // quarter of them, is whole whatever the beat's note.
  const uint64_t beatunits = 4 * uint64_t(song.ticksperquarter);
  while (c->meter < song.meters.size() && song.meters[c->meter].tick <= tick) {
    const midimeter &m = song.meters[c->meter++];
    uint64_t units = (m.tick - c->metertick) << c->denominator;
    uint64_t barunits = beatunits * uint64_t(c->numerator);
    c->bars += (units + barunits - 1) / barunits;
    c->metertick = m.tick;
    c->numerator = m.numerator;
    c->denominator = m.denominator;
  }
  uint64_t units = (tick - c->metertick) << c->denominator;
  uint64_t barunits = beatunits * uint64_t(c->numerator);
  *bar = c->bars + units / barunits + 1;
  *beat = units % barunits / beatunits + 1;
  return true;
}

std::string notename(int note) {
  static const char *names[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                  "F#", "G",  "G#", "A",  "A#", "B"};
  int octave = note >= 0 ? note / 12 : -((11 - note) / 12);
  int pitch = note - 12 * octave;
  return names[pitch] + std::to_string(octave - 1);
}

bool parsenote(const std::string &name, int *note) {
  static const int pitches[7] = {9, 11, 0, 2, 4, 5, 7};  // A to G
  size_t i = 0;
  if (name.empty()) {
    return false;
  }
  char letter = name[i] >= 'a' ? char(name[i] - 'a' + 'A') : name[i];
  if (letter < 'A' || letter > 'G') {
    return false;
  }
  int n = pitches[letter - 'A'];
  i++;
  if (i < name.size() && (name[i] == '#' || name[i] == 'b')) {
    n += name[i] == '#' ? 1 : -1;
    i++;
  }
  bool below = i < name.size() && name[i] == '-';
  i += below ? 1 : 0;
  // One digit: octaves -1 to 9 (and "-1" the only one below 0).
  if (i + 1 != name.size() || name[i] < '0' || name[i] > '9' ||
      (below && name[i] != '1')) {
    return false;
  }
  int octave = below ? -1 : name[i] - '0';
  n += 12 * (octave + 1);
  if (n < 0 || n >= midinotes) {
    return false;
  }
  *note = n;
  return true;
}
