// plansong on records its check would refuse but a file can hold.
#include "plan.h"

#include <gtest/gtest.h>

#include <string>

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
  ASSERT_EQ(song.noteonlist.size(), 2u);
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
    for (const planhole &h : plan.punches) {
      EXPECT_LE(h.hole, 2);
    }
  }
}

}  // namespace
