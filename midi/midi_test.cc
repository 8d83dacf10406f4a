#include "midi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<unsigned char>;

bytes header(unsigned format, unsigned tracks, unsigned division) {
  return {'M',
          'T',
          'h',
          'd',
          0,
          0,
          0,
          6,
          0,
          static_cast<unsigned char>(format),
          0,
          static_cast<unsigned char>(tracks),
          static_cast<unsigned char>(division >> 8),
          static_cast<unsigned char>(division)};
}

bytes chunk(const char *type, const bytes &data) {
  bytes b(type, type + 4);
  size_t n = data.size();
  for (int shift = 24; shift >= 0; shift -= 8) {
    b.push_back(static_cast<unsigned char>(n >> shift));
  }
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

bytes operator+(bytes a, const bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

bool read(const bytes &b, midisong *song, midierror *error) {
  return readmidi(b.data(), b.size(), song, error);
}

// What the writers of MIDI files seldom put in them: an unknown chunk, a
// longer header, SysEx of both kinds, running status across meta and SysEx
// events, a note-on of velocity 0, events after the end of the track.
TEST(Midi, ReadsTheRarerPartsOfTheFormat) {
  bytes longheader = header(1, 2, 96);
  longheader[7] = 8;
  longheader.push_back(0xaa);
  longheader.push_back(0xbb);
  bytes track1 = {0x00, 0x91, 60,   100,               // note-on, channel 2
                  0x10, 0xff, 0x01, 0x02, 'h',  'i',   // text
                  0x10, 62,   90,                      // running status
                  0x00, 0xf0, 0x03, 0x7e, 0x01, 0xf7,  // SysEx
                  0x20, 60,   0,                       // velocity 0: an off
                  0x81, 0x00, 0x81, 60,   0,           // note-off at +128
                  0x00, 0xff, 0x2f, 0x00,              // end of track
                  0x00, 0x91, 61,   100};              // never read
  bytes track2 = {0x83, 0x60, 0x9f, 62, 1, 0x00, 0xf7, 0x01, 0xf8};
  bytes file = longheader + chunk("XFIH", {1, 2, 3}) + chunk("MTrk", track1) +
               chunk("MTrk", track2);
  midisong song;
  midierror error;
  ASSERT_TRUE(read(file, &song, &error)) << error.offset << ": " << error.text;
  EXPECT_EQ(song.format, 1);
  EXPECT_EQ(song.tracks, 2);
  EXPECT_EQ(song.ticksperquarter, 96);
  EXPECT_EQ(song.noteons[1][60], 1u);
  EXPECT_EQ(song.noteons[1][62], 1u);
  EXPECT_EQ(song.firsttick[1][62], 0x20u);
  EXPECT_EQ(song.noteons[1][61], 0u);
  EXPECT_EQ(song.noteons[15][62], 1u);
  EXPECT_EQ(song.firsttick[15][62], 480u);
  // The note-on after the end of track 1 is told, at its first byte.
  ASSERT_EQ(song.warnings.size(), 1u);
  EXPECT_EQ(song.warnings[0].offset, file.size() - chunk("MTrk", track2).size() - 4);
  EXPECT_EQ(song.warnings[0].text,
            "track 1: 4 bytes after its End of Track are not read");
}

// Every note-on in time order and, at one tick, in the order of the file,
// whatever track it is in; velocity 0 is no note-on.
TEST(Midi, NoteOnsInTimeOrder) {
  bytes track1 = {0x00, 0x90, 60, 1, 0x0a, 0x90, 61, 1,   // ticks 0, 10
                  0x0a, 0x90, 62, 0, 0x00, 0x90, 63, 1};  // 20: an off, an on
  bytes track2 = {0x00, 0x95, 70, 1, 0x0a, 0x95, 71, 1,   // ticks 0, 10
                  0x05, 0x95, 72, 1};                     // 15
  bytes track3 = {0x14, 0x9f, 80, 1};                     // 20
  midisong song;
  midierror error;
  ASSERT_TRUE(read(header(1, 3, 96) + chunk("MTrk", track1) + chunk("MTrk", track2) +
                       chunk("MTrk", track3),
                   &song, &error))
      << error.text;
  std::vector<std::vector<int>> got;
  midieventwalk walk;
  midinoteon n;
  while (midinextnoteon(song, &walk, &n)) {
    got.push_back({int(n.tick), n.channel, n.note});
  }
  std::vector<std::vector<int>> want = {{0, 0, 60},  {0, 5, 70},  {10, 0, 61},
                                        {10, 5, 71}, {15, 5, 72}, {20, 0, 63},
                                        {20, 15, 80}};
  EXPECT_EQ(got, want);
}

// The note-offs (of both kinds) and the two pedals' changes come in the list
// with the note-ons, in time order and, at one tick, in file order; other
// controllers are left out, and each pedal's changes are counted by channel.
TEST(Midi, NoteOffsAndPedalsInTheList) {
  bytes track1 = {0x00, 0x90, 60, 90,  0x00, 0xb0, 64, 127,  // on, sustain down
                  0x05, 0xb0, 7,  100, 0x00, 64,   0,        // volume; sustain up
                  0x00, 0x80, 60, 40,  0x00, 0x90, 60, 0};   // two offs
  bytes track2 = {0x05, 0xb3, 67,   64, 0x00, 0x93, 70, 1,   // tick 5: soft down, on
                  0x83, 0x00, 0x83, 70, 0};                  // tick 389: off
  midisong song;
  midierror error;
  ASSERT_TRUE(read(header(1, 2, 96) + chunk("MTrk", track1) + chunk("MTrk", track2),
                   &song, &error))
      << error.text;
  std::vector<std::vector<int>> got;
  midieventwalk walk;
  midievent e;
  while (midinextevent(song, &walk, &e)) {
    got.push_back(
        {int(e.tick), e.kind, e.channel, e.data, e.kind == midipedal ? e.pedal : -1});
  }
  std::vector<std::vector<int>> want = {
      {0, midion, 0, 60, -1},  {0, midipedal, 0, 127, 0}, {5, midipedal, 0, 0, 0},
      {5, midioff, 0, 60, -1}, {5, midioff, 0, 60, -1},   {5, midipedal, 3, 64, 1},
      {5, midion, 3, 70, -1},  {389, midioff, 3, 70, -1}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(song.pedals[0][0], 2u);
  EXPECT_EQ(song.pedals[3][1], 1u);
  EXPECT_EQ(song.pedals[0][1] + song.pedals[3][0], 0u);
  EXPECT_EQ(song.noteons[0][60] + song.noteons[3][70], 2u);
  // The note-ons alone, past the rest.
  walk = midieventwalk{};
  midinoteon n;
  ASSERT_TRUE(midinextnoteon(song, &walk, &n));
  ASSERT_TRUE(midinextnoteon(song, &walk, &n));
  EXPECT_EQ((std::vector<int>{int(n.tick), n.channel, n.note}),
            (std::vector<int>{5, 3, 70}));
  EXPECT_FALSE(midinextnoteon(song, &walk, &n));
}

// The packed list against a plain one: every channel and note, deltas of
// every length up to the largest a file can hold (2^28 - 1 ticks), many
// events between two note-ons of a track, and tracks that interleave, follow
// one another or have no note-on.
TEST(Midi, PackedNoteOnsAsTheyCame) {
  std::vector<bytes> tracks;
  std::vector<midinoteon> want;
  unsigned seed = 27;
  auto rnd = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  auto varlen = [](bytes *b, uint32_t v) {
    bytes out = {static_cast<unsigned char>(v & 0x7f)};
    while ((v >>= 7) != 0) {
      out.insert(out.begin(), static_cast<unsigned char>(0x80 | (v & 0x7f)));
    }
    b->insert(b->end(), out.begin(), out.end());
  };
  const uint32_t deltas[] = {0, 1, 127, 128, 16383, 16384, 2097151, 2097152, 0x0fffffff};
  for (int t = 0; t < 6; t++) {
    bytes track;
    uint64_t tick = 0;
    int events = t == 3 ? 0 : t == 5 ? 1 : 300;  // one without a note-on, one with one
    for (int i = 0; i < events; i++) {
      uint32_t d = t == 2 ? deltas[rnd(9)] : rnd(4) == 0 ? 0 : rnd(200);
      varlen(&track, d);
      tick += d;
      int channel = int(rnd(16)), note = int(rnd(128));
      if (rnd(5) == 0) {
        track.insert(track.end(), {static_cast<unsigned char>(0xb0 | channel), 7, 100});
        continue;  // a control change: ticks pass, no note-on
      }
      track.insert(track.end(), {static_cast<unsigned char>(0x90 | channel),
                                 static_cast<unsigned char>(note),
                                 static_cast<unsigned char>(1 + rnd(2))});
      want.push_back({t == 4 ? tick + 1000000 : tick, uint8_t(channel), uint8_t(note)});
    }
    if (t == 4) {  // after every other track: all at 10^6 ticks or later
      track.insert(track.begin(), {0xbd, 0x84, 0x40, 0xff, 0x01, 0x00});
    }
    track.insert(track.end(), {0x00, 0xff, 0x2f, 0x00});
    tracks.push_back(track);
  }
  bytes file = header(1, unsigned(tracks.size()), 96);
  for (const bytes &t : tracks) {
    file = file + chunk("MTrk", t);
  }
  midisong song;
  midierror error;
  ASSERT_TRUE(read(file, &song, &error)) << error.text;
  std::stable_sort(
      want.begin(), want.end(),
      [](const midinoteon &a, const midinoteon &b) { return a.tick < b.tick; });
  std::vector<midinoteon> got;
  midieventwalk walk;
  midinoteon n;
  while (midinextnoteon(song, &walk, &n)) {
    got.push_back(n);
  }
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); i++) {
    ASSERT_EQ(got[i].tick, want[i].tick) << i;
    ASSERT_EQ(got[i].channel, want[i].channel) << i;
    ASSERT_EQ(got[i].note, want[i].note) << i;
  }
  EXPECT_LE(song.eventbytes.size(), 3 * got.size() + 4 * 300);
  // A walk from the start again gives the same.
  walk = midieventwalk{};
  ASSERT_TRUE(midinextnoteon(song, &walk, &n));
  EXPECT_EQ(n.tick, want[0].tick);
}

// Exact times walked in rising ticks agree with the milliseconds and with the
// bars and beats asked one at a time.
TEST(Midi, CursorWalksTimesAndBars) {
  midisong song{};
  song.ticksperquarter = 10;
  song.tempos = {{5, 300000}, {5, 700000}, {23, 1}, {40, 16777215}};
  song.meters = {{0, 3, 2}, {45, 6, 3}, {75, 7, 4}};
  midicursor cursor;
  // Tick 5 lasts 5 x 500000 units (a unit is 1/10 us); then 700000 a tick.
  for (uint64_t tick = 0; tick < 120; tick++) {
    midiwide units = midiunits(song, &cursor, tick);
    midiwide want = tick <= 5    ? midiwide(tick) * 500000
                    : tick <= 23 ? 2500000 + midiwide(tick - 5) * 700000
                    : tick <= 40 ? 15100000 + midiwide(tick - 23)
                                 : 15100017 + midiwide(tick - 40) * 16777215;
    ASSERT_TRUE(units == want) << "tick " << tick;
    // Milliseconds, halves up: units / (10 x 1000).
    EXPECT_EQ(uint64_t((units + 5000) / 10000), midimilliseconds(song, tick)) << tick;
    uint64_t bar, beat, onebar, onebeat;
    ASSERT_TRUE(midibarbeatat(song, &cursor, tick, &bar, &beat));
    ASSERT_TRUE(midibarbeat(song, tick, &onebar, &onebeat));
    EXPECT_EQ(bar, onebar) << tick;
    EXPECT_EQ(beat, onebeat) << tick;
  }
  EXPECT_EQ(midiunit(song), 10u);
  song.ticksperquarter = 0;
  song.framespersecond = 29;
  song.ticksperframe = 40;
  // A tick of 1001 / 1200000 s is 100100 units of 1 / 120 us.
  EXPECT_EQ(midiunit(song), 120u);
  EXPECT_TRUE(midiunits(song, &cursor, 1199) == midiwide(1199) * 100100);
  song.framespersecond = 25;
  EXPECT_EQ(midiunit(song), 1000u);
  EXPECT_TRUE(midiunits(song, &cursor, 1000) == midiwide(1000) * 1000000);
}

TEST(Midi, SecondsFromSmpteFrames) {
  bytes file = header(0, 1, 0xe728) +  // -25 frames per second, 40 ticks a frame
               chunk("MTrk", {0x87, 0x68, 0x90, 60, 1});
  midisong song;
  midierror error;
  ASSERT_TRUE(read(file, &song, &error)) << error.text;
  EXPECT_EQ(song.ticksperquarter, 0);
  EXPECT_EQ(midimilliseconds(song, 1000), 1000u);
  EXPECT_EQ(midimilliseconds(song, 1), 1u);  // 1 ms exactly
  EXPECT_EQ(midimilliseconds(song, 0), 0u);
  uint64_t bar, beat;
  EXPECT_FALSE(midibarbeat(song, 1000, &bar, &beat));
  song.framespersecond = 29;
  // 1199 ticks of 1001 / 1200000 s: 1000.1658 ms; 599 of them 499.6658 ms.
  EXPECT_EQ(midimilliseconds(song, 1199), 1000u);
  EXPECT_EQ(midimilliseconds(song, 599), 500u);
}

// A change of time signature in the middle of a bar starts a new bar.
TEST(Midi, BarsAcrossTimeSignatures) {
  midisong song{};
  song.ticksperquarter = 10;
  song.meters = {{0, 3, 2}, {45, 6, 3}, {75, 7, 4}};  // 3/4, 6/8, 7/16
  struct {
    uint64_t tick, bar, beat;
  } cases[] = {
      {0, 1, 1},  {9, 1, 1},  {10, 1, 2}, {29, 1, 3}, {30, 2, 1}, {44, 2, 2},
      {45, 3, 1}, {49, 3, 1}, {50, 3, 2}, {74, 3, 6}, {75, 4, 1}, {77, 4, 1},
      {78, 4, 2}, {92, 4, 7}, {93, 5, 1}, {95, 5, 2},
  };
  for (const auto &c : cases) {
    uint64_t bar = 0, beat = 0;
    ASSERT_TRUE(midibarbeat(song, c.tick, &bar, &beat));
    EXPECT_EQ(bar, c.bar) << "tick " << c.tick;
    EXPECT_EQ(beat, c.beat) << "tick " << c.tick;
  }
  song.meters.clear();
  uint64_t bar, beat;
  EXPECT_FALSE(midibarbeat(song, 0, &bar, &beat));
}

TEST(Midi, TempoChangesAtAnyTick) {
  midisong song{};
  song.ticksperquarter = 100;
  song.tempos = {{50, 1000000}, {50, 250000}, {150, 2000000}};
  EXPECT_EQ(midimilliseconds(song, 50), 250u);
  EXPECT_EQ(midimilliseconds(song, 150), 500u);
  EXPECT_EQ(midimilliseconds(song, 200), 1500u);
  // Halves of a millisecond round up: a tick lasts 250 us here.
  song.tempos = {{0, 250000}};
  song.ticksperquarter = 1000;
  EXPECT_EQ(midimilliseconds(song, 2), 1u);  // 0.5 ms
  EXPECT_EQ(midimilliseconds(song, 1), 0u);  // 0.25 ms
}

TEST(Midi, FaultsNameTheirByte) {
  const bytes hdr = header(0, 1, 96);
  struct {
    const char *name;
    bytes file;
    size_t offset;
    const char *text;
  } cases[] = {
      {"header length",
       {'M', 'T', 'h', 'd', 0, 0, 0, 2, 0, 0, 0, 1, 0, 96},
       4,
       "header of 2 bytes, at least 6 expected"},
      {"format 2", header(2, 1, 96), 8,
       "format 2 (independent patterns) is not read, "
       "only 0 and 1"},
      {"format 7", header(7, 1, 96), 8, "unknown format 7"},
      {"division 0", header(0, 1, 0), 12, "0 ticks per quarter note"},
      {"frames", header(0, 1, 0xe428), 12,
       "SMPTE time of 28 frames per second, 24, 25, 29 or 30 expected"},
      {"ticks per frame", header(0, 1, 0xe700), 13, "SMPTE time with 0 ticks per frame"},
      {"alien chunk past the end", hdr + bytes{'X', 'X', 'X', 'X', 0, 0, 1, 0}, 18,
       "chunk of 256 bytes runs past the end of the file (0 left)"},
      {"no running status", hdr + chunk("MTrk", {0x00, 0x3c, 0x40}), 23,
       "data byte 0x3C with no running status"},
      {"data byte", hdr + chunk("MTrk", {0x00, 0x90, 0x3c, 0x80}), 25,
       "note-on data byte 0x80 has its top bit set"},
      {"short event", hdr + chunk("MTrk", {0x00, 0xc0}), 23,
       "track 1 ends inside a program change event"},
      {"after a delta", hdr + chunk("MTrk", {0x00, 0x90, 60, 1, 0x00}), 27,
       "track 1 ends after a delta time"},
      {"system message", hdr + chunk("MTrk", {0x00, 0xf8}), 23,
       "status byte 0xF8 does not belong in a MIDI file"},
      {"meta past the track", hdr + chunk("MTrk", {0x00, 0xff, 0x01, 0x05, 'a'}), 23,
       "meta event of 5 bytes runs past the end of track 1"},
      {"SysEx past the track", hdr + chunk("MTrk", {0x00, 0xf0, 0x81, 0x00}), 23,
       "SysEx event of 128 bytes runs past the end of track 1"},
      {"tempo length", hdr + chunk("MTrk", {0x00, 0xff, 0x51, 0x02, 1, 2}), 23,
       "tempo of 2 bytes, 3 expected"},
      {"meter length", hdr + chunk("MTrk", {0x00, 0xff, 0x58, 0x02, 1, 2}), 23,
       "time signature of 2 bytes, 4 expected"},
      {"no beats", hdr + chunk("MTrk", {0x00, 0xff, 0x58, 0x04, 0, 2, 24, 8}), 23,
       "time signature with 0 beats in the bar"},
      {"tiny beats", hdr + chunk("MTrk", {0x00, 0xff, 0x58, 0x04, 4, 7, 24, 8}), 23,
       "time signature with a beat of 1/2^7 note, at most 1/64 expected"},
      {"meta type cut", hdr + chunk("MTrk", {0x00, 0xff}), 23,
       "track 1 ends inside a meta event"},
  };
  for (const auto &c : cases) {
    midisong song;
    midierror error;
    EXPECT_FALSE(read(c.file, &song, &error)) << c.name;
    EXPECT_EQ(error.offset, c.offset) << c.name;
    EXPECT_EQ(error.text, c.text) << c.name;
  }
}

TEST(Midi, NoteNames) {
  struct {
    int note;
    const char *name;
  } cases[] = {{60, "C4"},  {66, "F#4"}, {21, "A0"},   {0, "C-1"},
               {127, "G9"}, {-1, "B-2"}, {-12, "C-2"}, {151, "G11"}};
  for (const auto &c : cases) {
    EXPECT_EQ(notename(c.note), c.name) << c.note;
  }
}

TEST(Midi, NoteNamesRead) {
  struct {
    const char *name;
    int note;  // -1: refused
  } cases[] = {
      {"C4", 60},  {"c4", 60},   {"F#4", 66}, {"Gb4", 66}, {"Bb3", 58},  {"bb3", 58},
      {"B#3", 60}, {"Cb4", 59},  {"E#4", 65}, {"C-1", 0},  {"C#-1", 1},  {"G9", 127},
      {"A0", 21},  {"Cb-1", -1}, {"G#9", -1}, {"Ab9", -1}, {"Gb9", 126}, {"C10", -1},
      {"C-2", -1}, {"C-0", -1},  {"H4", -1},  {"C", -1},   {"4", -1},    {"", -1},
      {"C#", -1},  {"C##4", -1}, {"C4 ", -1}, {"C+4", -1}, {"CB4", -1},  {"C 4", -1},
      {"60", -1},
  };
  for (const auto &c : cases) {
    int note = -1;
    EXPECT_EQ(parsenote(c.name, &note), c.note >= 0) << c.name;
    EXPECT_EQ(note, c.note) << c.name;
  }
  // Every note's own name reads back as the note.
  for (int n = 0; n < midinotes; n++) {
    int back = -1;
    EXPECT_TRUE(parsenote(notename(n), &back) && back == n) << n;
  }
}

}  // namespace
