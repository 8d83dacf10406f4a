// plansong on records its check would refuse but a file can hold; the
// machine's motion increment by increment.
#include "plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "midiwrite.h"
#include "record.h"

namespace {

// Hole note bytes of 128 to 255, which the editor refuses and the file can
// hold: no hole plays a note, every note-on is missing and none is punched,
// and nothing is read or written past the tables of the 128 notes (the
// sanitizer build stops at any such access). Next to two holes of real
// notes, those are the only ones used.
TEST(RolliniPlan, HoleNotesPast127PlayNothing) {
  // A song: format 0, one track, 96 ticks a quarter; in the track of 15
  // bytes C4 on, E4 on a quarter later (running status), C4 off, its end.
  const unsigned char smf[] = {'M',  'T', 'h', 'd',  0,    0,    0,    6,   0,  0,
                               0,    1,   0,   96,   'M',  'T',  'r',  'k', 0,  0,
                               0,    15,  0,   0x90, 60,   64,   0x60, 64,  64, 0x60,
                               0x80, 60,  0,   0,    0xFF, 0x2F, 0};
  midisong song;
  midierror error;
  ASSERT_TRUE(readmidi(smf, sizeof smf, &song, &error)) << error.text;
  midieventwalk notes;
  midinoteon n;
  int noteons = 0;
  while (midinextnoteon(song, &notes, &n)) {
    noteons++;
  }
  ASSERT_EQ(noteons, 2);
  struct {
    const char *what;
    int first;  // the note of hole 1; the rest count up from 128
    uint64_t missing;
  } cases[] = {{"128 holes of 128 to 255", 128, 2}, {"C4 and E4 among them", 60, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    unsigned char rec[recordsize] = {};
    rec[notecount] = holecount;
    for (int k = 1; k <= holecount; k++) {
      rec[holenoteat(k)] = static_cast<unsigned char>(127 + k);
      setlong(rec, holedistanceat(k), 100 * k);
    }
    if (c.first < 128) {
      rec[holenoteat(1)] = 60;
      rec[holenoteat(2)] = 64;
    }
    setlong(rec, rollersteps, 40);
    setlong(rec, incrementtime, 120000);
    planresult plan;
    std::string why;
    ASSERT_TRUE(plansong(song, rec, planoptions(), &plan, &why)) << why;
    EXPECT_EQ(plan.fit.holes, holecount);
    EXPECT_EQ(plan.fit.notes, c.missing == 0 ? 2 : 0);
    EXPECT_EQ(plan.noteons, 2u);
    EXPECT_EQ(plan.missing, c.missing);
    EXPECT_EQ(plan.punched, 2 - c.missing);
    planwalk walk;
    planbegin(&walk, song, rec, planoptions());
    planstep step;
    uint64_t punches = 0;
    for (planstepkind k; (k = plannext(&walk, &step)) != planended;) {
      ASSERT_TRUE(k == planpunched || k == planmoved);
      if (k == planpunched) {
        EXPECT_LE(step.punch.hole, 2);
        punches++;
      }
    }
    EXPECT_EQ(punches, plan.punched);
  }
}

// Each increment's motion after its punches: the carriage from where the
// last one left it to the nearer end of the holes (the one nearer the edge
// on a tie) and across; the plan's carriage steps and time their sum.
TEST(RolliniPlan, MotionIncrementByIncrement) {
  // Holes 1 to 7 at 100 to 700 steps, notes 61 to 67; an increment of 120
  // ticks of 1 ms.
  unsigned char rec[recordsize] = {};
  rec[notecount] = 7;
  for (int k = 1; k <= 7; k++) {
    rec[holenoteat(k)] = static_cast<unsigned char>(60 + k);
    setlong(rec, holedistanceat(k), 100 * k);
  }
  setlong(rec, baseline, 250);
  setlong(rec, carriagelimit, 1000);
  setlong(rec, carriagesteptime, 2000);
  setlong(rec, rollersteps, 10);
  setlong(rec, rollersteptime, 3000);
  setlong(rec, incrementtime, 120000);
  setlong(rec, punchtime, 15000);
  const struct {
    uint64_t increment;
    std::vector<int> holes;  // in time order
  } chords[] = {{0, {2, 5, 3}}, {1, {1, 4}}, {3, {6}}, {4, {7, 5}}};
  miditrack t;
  midiwritetempo(&t, 500000);
  uint64_t at = 0;
  for (const auto &c : chords) {
    midiwritewait(&t, (c.increment - at) * 120);
    at = c.increment;
    for (int h : c.holes) {
      midiwritenote(&t, 0, 60 + h, 64);
    }
  }
  midiwriteend(&t);
  std::string smf = midiheader(500, uint32_t(t.bytes.size())) + t.bytes;
  midisong song;
  midierror error;
  ASSERT_TRUE(readmidi(reinterpret_cast<const unsigned char *>(smf.data()), smf.size(),
                       &song, &error))
      << error.text;

  const struct {
    uint64_t increment;
    int64_t from;
    std::vector<int64_t> at;
    uint64_t steps;
  } want[] = {
      {0, 250, {200, 300, 500}, 350},  // the nearer end, 200
      {1, 500, {400, 100}, 400},       // the nearer end, 400
      {3, 100, {600}, 500},
      {4, 600, {500, 700}, 300},  // both 100 away: the one nearer the edge
  };
  planwalk *walk = new planwalk;
  planbegin(walk, song, rec, planoptions());
  planstep step;
  size_t n = 0;
  std::vector<int> punched;  // the holes of the punches since the last motion
  for (planstepkind k; (k = plannext(walk, &step)) != planended;) {
    ASSERT_NE(k, planfailed);
    if (k == planpunched) {
      punched.push_back(step.punch.hole);
      continue;
    }
    ASSERT_EQ(k, planmoved);
    ASSERT_LT(n, sizeof want / sizeof want[0]);
    const planmotion &m = *step.motion;
    SCOPED_TRACE(m.increment);
    EXPECT_EQ(m.increment, want[n].increment);
    EXPECT_EQ(m.from, want[n].from);
    EXPECT_EQ(std::vector<int64_t>(m.at, m.at + m.count), want[n].at);
    std::vector<int> holes;
    for (int i = 0; i < m.count; i++) {
      EXPECT_EQ(m.at[i], 100 * m.punch[i].hole);
      EXPECT_EQ(m.punch[i].increment, m.increment);
      holes.push_back(m.punch[i].hole);
    }
    // The same punches as the walk gave, in the carriage's order.
    std::sort(holes.begin(), holes.end());
    std::sort(punched.begin(), punched.end());
    EXPECT_EQ(holes, punched);
    punched.clear();
    EXPECT_EQ(m.carriagesteps, want[n].steps);
    EXPECT_TRUE(m.carriageus == midiwide(want[n].steps) * 2000);
    n++;
  }
  EXPECT_EQ(n, sizeof want / sizeof want[0]);
  const planresult &p = walk->plan;
  EXPECT_EQ(p.increments, 5u);
  EXPECT_EQ(p.carriagesteps, 1550u);
  EXPECT_TRUE(p.carriageus == 1550 * 2000);
  EXPECT_TRUE(p.rollerus == 5 * 10 * 3000);
  EXPECT_TRUE(p.punchus == 8 * 15000);
  EXPECT_TRUE(p.totalus == p.carriageus + p.rollerus + p.punchus);
  delete walk;
}

}  // namespace
