#include "beats.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

midiwide nearestinc(midiwide units, midiwide per) {
  return (2 * units + per) / (2 * per);
}

// A run's gaps in a step against the gaps counted beat by beat.
TEST(Beats, RunsAsCountedBeatByBeat) {
  for (midiwide per : {7, 100, 120000, 62800}) {
    for (midiwide length : {1, 3, 7, 14, 99, 100, 101, 600000, 599999, 125000}) {
      for (midiwide start : {0, 1, 50, 3333, 1000000}) {
        for (uint64_t count : {1, 2, 3, 10, 57}) {
          uint64_t fewest = UINT64_MAX, most = 0;
          for (uint64_t k = 0; k < count; k++) {
            midiwide a = start + length * k, b = a + length;
            uint64_t g = uint64_t(nearestinc(b, per) - nearestinc(a, per));
            fewest = std::min(fewest, g);
            most = std::max(most, g);
          }
          beatgaps g = beatrun(start, length, count, per);
          ASSERT_EQ(g.fewest, fewest) << uint64_t(per) << " " << uint64_t(length) << " "
                                      << uint64_t(start) << " " << count;
          ASSERT_EQ(g.most, most);
          ASSERT_EQ(g.even, fewest == most);
        }
      }
    }
  }
}

midisong ticksong(int tpq) {
  midisong s{};
  s.ticksperquarter = tpq;
  return s;
}

// The walk goes by runs, not beat by beat: a song whose last note-on is as
// late as a tick can be is still a step or two. Beats that are no whole
// number of ticks, and songs timed in frames, have none to tell.
TEST(Beats, AnyLengthOfSongAndNoBeatsToTell) {
  midisong s = ticksong(480);  // 500 ms quarters
  planbeats b = beatsof(s, UINT64_MAX - 100, 125000);
  EXPECT_TRUE(b.known);
  EXPECT_EQ(b.shortest, midiwide(480) * 500000);
  EXPECT_EQ(b.gaps.fewest, 4u);
  EXPECT_EQ(b.gaps.most, 4u);
  EXPECT_TRUE(b.gaps.even);
  // 500 / 120 ms: uneven; 125 ms (4) above, 100 ms (5) below.
  b = beatsof(s, 100000 * 480, 120000);
  EXPECT_FALSE(b.gaps.even);
  EXPECT_EQ(b.above, 125000u);
  EXPECT_EQ(b.below, 100000u);
  EXPECT_EQ(b.abovegaps.fewest, 4u);
  EXPECT_EQ(b.belowgaps.most, 5u);
  // Against an increment of 4.1 ms (a slip of units; 121.95 to a beat):
  // none of 10 ms or more below it; above it the nearest, 10 ms, 50 to a
  // beat.
  b = beatsof(s, 480 * 10, 4100);
  EXPECT_FALSE(b.gaps.even);
  EXPECT_EQ(b.below, 0u);
  EXPECT_EQ(b.above, 10000u);  // 50 to a beat

  midisong odd = ticksong(3);
  odd.meters.push_back({0, 6, 3});  // an eighth of 1.5 ticks
  EXPECT_FALSE(beatsof(odd, 100, 125000).known);
  midisong frames{};
  frames.framespersecond = 25;
  frames.ticksperframe = 40;
  EXPECT_FALSE(beatsof(frames, 100, 125000).known);
}

}  // namespace
