#include "midiwrite.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "midi.h"

namespace {

uint64_t gcd(uint64_t a, uint64_t b) {
  return b == 0 ? a : gcd(b, a % b);
}

// What a tempo needs to be a choice for increments of incrementus: a tick
// of a divisor of the increment, at most 32767 of them a quarter note.
bool holds(uint64_t incrementus, uint64_t us) {
  return us >= 1 && us <= midimaxtempo && us / gcd(us, incrementus) <= midimaxdivision;
}

void expectvalid(uint32_t incrementus, const miditiming &t) {
  ASSERT_TRUE(holds(incrementus, t.usperquarter)) << incrementus;
  EXPECT_EQ(t.tickus, gcd(t.usperquarter, incrementus));
  EXPECT_EQ(uint64_t(t.ticksperquarter) * t.tickus, t.usperquarter);
  EXPECT_EQ(t.ticksperincrement * t.tickus, incrementus);
}

TEST(MidiWrite, TimingsForIncrements) {
  struct {
    uint32_t increment;
    uint64_t wanted;
    uint32_t tempo;
    int division;
    uint64_t tick, perincrement;
  } cases[] = {
      // The tempo wanted when a tick can divide both it and the increment.
      {120000, 500000, 500000, 25, 20000, 6},
      {120000, 600000, 600000, 5, 120000, 1},
      {120000, 470000, 470000, 47, 10000, 12},
      {1000000000, 500000, 500000, 1, 500000, 2000},
      // Else the nearest that can be.
      {120000, 461538, 461536, 14423, 32, 3750},
      {3, 16777215, 98301, 32767, 3, 1},  // 2^24 - 1 would be 5592405 ticks
      {7, 500000, 229369, 32767, 7, 1},
      {16777215, 500000, 500004, 3268, 153, 109655},
      {4294967295u, 500000, 500004, 9804, 51, 84215045},
      // A tick of 1 us, the increment's only divisor below it.
      {1, 500000, 32767, 32767, 1, 1},
      {2147483647, 500000, 32767, 32767, 1, 2147483647},  // a prime
      {120000, 0, 1, 1, 1, 120000},  // a tempo of 0: the least there is
      // The lower of two as near: 65534 (32767 ticks of 2 us) and 65536
      // (16384 of 4 us); 65535 would be 65535 ticks of 1 us.
      {4, 65535, 65534, 32767, 2, 2},
  };
  for (const auto &c : cases) {
    miditiming t = miditimingfor(c.increment, c.wanted);
    SCOPED_TRACE(std::to_string(c.increment) + " us, " + std::to_string(c.wanted));
    expectvalid(c.increment, t);
    EXPECT_EQ(t.usperquarter, c.tempo);
    EXPECT_EQ(t.ticksperquarter, c.division);
    EXPECT_EQ(t.tickus, c.tick);
    EXPECT_EQ(t.ticksperincrement, c.perincrement);
  }
}

// No tempo a file can hold lies nearer the one wanted: every one between is
// tried. (The tempos wanted are at most 32767 increments, so that the
// nearest is never far.)
TEST(MidiWrite, TimingIsTheNearestThereIs) {
  std::mt19937_64 random(29);
  for (int i = 0; i < 240; i++) {
    uint32_t increment = i < 200 ? uint32_t(1 + i) : uint32_t(1 + random() % 200000);
    uint64_t wanted =
        random() %
        std::min<uint64_t>(midimaxtempo + 1000, uint64_t(midimaxdivision) * increment);
    miditiming t = miditimingfor(increment, wanted);
    expectvalid(increment, t);
    uint64_t u = t.usperquarter;
    uint64_t off = u > wanted ? u - wanted : wanted - u;
    for (uint64_t v = wanted > off ? wanted - off : 1; v <= wanted + off; v++) {
      uint64_t voff = v > wanted ? v - wanted : wanted - v;
      bool nearer = voff < off || (voff == off && v < u);
      ASSERT_FALSE(nearer && holds(increment, v))
          << increment << " us, " << wanted << ": " << v << " not " << u;
    }
  }
}

// The bytes themselves: running status, its status byte again after a meta
// event and after a control change, velocity 0 for the note-off, delta times
// of one to four bytes.
TEST(MidiWrite, WritesTheBytesOfTheFormat) {
  miditrack t;
  midiwritename(&t, "ab");
  midiwritetempo(&t, 500000);
  midiwritemeter(&t, 6, 3);
  midiwritenote(&t, 2, 60, 64);
  midiwritewait(&t, 127);
  midiwritenote(&t, 2, 60, 0);
  midiwritecontrol(&t, 2, 64, 127);
  midiwritecontrol(&t, 2, 64, 0);
  midiwritewait(&t, 128);
  midiwritenote(&t, 2, 62, 64);
  midiwritewait(&t, 0x1fffff);
  midiwritemeta(&t, 0x01, "x");
  midiwritewait(&t, 0x200000);
  midiwritenote(&t, 2, 62, 0);
  midiwriteend(&t);
  const unsigned char want[] = {
      0x00, 0xff, 0x03, 0x02, 'a',  'b',               // name
      0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20,        // 500000 us
      0x00, 0xff, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08,  // 6/8
      0x00, 0x92, 60,   64,                            // on, channel 3
      0x7f, 60,   0,                                   // off, running
      0x00, 0xb2, 64,   127,  0x00, 64,   0,           // sustain down, up
      0x81, 0x00, 0x92, 62,   64,                      // on, status again
      0xff, 0xff, 0x7f, 0xff, 0x01, 0x01, 'x',         // text
      0x81, 0x80, 0x80, 0x00, 0x92, 62,   0,           // off, status again
      0x00, 0xff, 0x2f, 0x00,                          // end
  };
  EXPECT_EQ(t.bytes, std::string(reinterpret_cast<const char *>(want), sizeof want));
  EXPECT_TRUE(t.size == sizeof want);
  std::string file = midiheader(96, uint32_t(t.bytes.size())) + t.bytes;
  const unsigned char header[] = {'M', 'T', 'h', 'd', 0,   0,   0, 6, 0, 0,          0, 1,
                                  0,   96,  'M', 'T', 'r', 'k', 0, 0, 0, sizeof want};
  EXPECT_EQ(file.substr(0, midiheadersize),
            std::string(reinterpret_cast<const char *>(header), sizeof header));
}

// The project's reader takes back what was written: a wait longer than one
// delta time, a tempo of 24 bits, the time signature.
TEST(MidiWrite, ReadsBackWithTheReader) {
  miditrack t;
  midiwritename(&t, "song");
  midiwritetempo(&t, midimaxtempo);
  midiwritemeter(&t, 3, 2);
  const midiwide far = midiwide(midimaxdelta) * 3 + 5;
  std::vector<std::vector<uint64_t>> want;
  uint64_t tick = 0;
  for (int i = 0; i < 6; i++) {
    midiwide wait = i == 2 ? far : i == 4 ? midiwide(midimaxdelta) : midiwide(i);
    midiwritewait(&t, wait);
    tick += uint64_t(wait);
    midiwritenote(&t, 15, 100 + i, 64);
    want.push_back({tick, 15, uint64_t(100 + i)});
    midiwritewait(&t, 1);
    tick++;
    midiwritenote(&t, 15, 100 + i, 0);
  }
  midiwriteend(&t);
  std::string file = midiheader(midimaxdivision, uint32_t(t.bytes.size())) + t.bytes;
  midisong song;
  midierror error;
  ASSERT_TRUE(readmidi(reinterpret_cast<const unsigned char *>(file.data()), file.size(),
                       &song, &error))
      << error.offset << ": " << error.text;
  EXPECT_EQ(song.format, 0);
  EXPECT_EQ(song.tracks, 1);
  EXPECT_EQ(song.ticksperquarter, midimaxdivision);
  EXPECT_TRUE(song.warnings.empty());
  std::vector<std::vector<uint64_t>> got;
  midieventwalk walk;
  midinoteon n;
  while (midinextnoteon(song, &walk, &n)) {
    got.push_back({n.tick, n.channel, n.note});
  }
  EXPECT_EQ(got, want);
  ASSERT_EQ(song.tempos.size(), 1u);
  EXPECT_EQ(song.tempos[0].tick, 0u);
  EXPECT_EQ(song.tempos[0].usperquarter, midimaxtempo);
  ASSERT_EQ(song.meters.size(), 1u);
  EXPECT_EQ(song.meters[0].numerator, 3);
  EXPECT_EQ(song.meters[0].denominator, 2);
}

// A track only counted comes to the size of the same track written, its
// bytes taken as it goes.
TEST(MidiWrite, CountsWhatItDoesNotKeep) {
  miditrack written, counted;
  counted.countonly = true;
  std::string taken;
  for (miditrack *t : {&written, &counted}) {
    midiwritenote(t, 0, 60, 64);  // 4 bytes
    midiwritenote(t, 0, 61, 64);  // 3
    taken += written.bytes;
    written.bytes.clear();
    midiwritewait(t, midiwide(midimaxdelta) + 1);
    midiwritenote(t, 0, 63, 64);  // 7 of a text event, then 4
    midiwriteend(t);              // 4
  }
  taken += written.bytes;
  EXPECT_TRUE(counted.bytes.empty());
  EXPECT_TRUE(counted.running == written.running);
  EXPECT_TRUE(counted.size == written.size);
  EXPECT_TRUE(written.size == taken.size());
  EXPECT_EQ(taken.size(), 4u + 3 + 7 + 4 + 4);
  // Waits of any length are counted as they would be written, however long.
  for (midiwide wait : {midiwide(0), midiwide(midimaxdelta), midiwide(midimaxdelta) + 1,
                        2 * midiwide(midimaxdelta), 2 * midiwide(midimaxdelta) + 1,
                        7 * midiwide(midimaxdelta) - 3}) {
    miditrack w, c;
    c.countonly = true;
    for (miditrack *t : {&w, &c}) {
      midiwritewait(t, wait);
      midiwritenote(t, 0, 60, 64);
    }
    EXPECT_TRUE(c.size == w.size && w.size == w.bytes.size()) << uint64_t(wait);
  }
  miditrack far;
  far.countonly = true;
  const midiwide farwait = midiwide(UINT64_MAX) * 1000;
  midiwritewait(&far, farwait);
  midiwritenote(&far, 0, 60, 64);
  midiwide fillers = (farwait - 1) / midimaxdelta;
  midiwide last = farwait - fillers * midimaxdelta;  // the note's own delta
  int lastbytes = last < 1 << 7 ? 1 : last < 1 << 14 ? 2 : last < 1 << 21 ? 3 : 4;
  EXPECT_TRUE(far.size == fillers * 7 + midiwide(lastbytes) + 3);
}

}  // namespace
