// "rollini show"'s text: the editor's labels and values, what the editor
// would refuse marked, the hole table.
#include "showtext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "newrecord.h"
#include "record.h"

namespace {

TEST(ShowText, MarksWhatTheEditorWouldRefuse) {
  unsigned char rec[recordsize];
  defaultrecord(rec);
  EXPECT_EQ(showtext(rec).find("outside"), std::string::npos);

  // Port and channel are stored one below what is shown, so 7 appears as 8 and 255 as 256.
  rec[lptindex] = 7;
  rec[midichannel] = 255;
  setlong(rec, carriagelimit, 0);
  // With three holes in use the changed holes 2 and 3 are in the table, and a row 4 must not come.
  rec[notecount] = 3;
  rec[holenoteat(2)] = 128;
  setlong(rec, holedistanceat(3), -1);
  std::string s = showtext(rec);
  EXPECT_NE(
      s.find("LPT Port                                       8  (outside 1 to 4)\n"),
      std::string::npos)
      << s;
  EXPECT_NE(
      s.find("MIDI Channel                                 256  (outside 1 to 16)\n"),
      std::string::npos);
  EXPECT_NE(s.find("Carriage Movement Limit (steps)                0  (outside 1 to "
                   "1,000,000,000)\n"),
            std::string::npos);
  EXPECT_NE(
      s.find(
          "   2        128                               500  (note outside 0 to 127)\n"),
      std::string::npos)
      << s;
  EXPECT_NE(
      s.find("   3         23  B0                            -1  (distance outside 1 to "
             "1,000,000,000)\n"),
      std::string::npos)
      << s;
  EXPECT_EQ(s.find("\n   4 "), std::string::npos);
}

TEST(ShowText, TableStopsAtTheCountAndAtHole128) {
  unsigned char rec[recordsize] = {};
  rec[notecount] = 0;
  std::string s = showtext(rec);
  // The 51 characters are the headings with the newline before and after them. Finding them at the
  // very end shows that a count of 0 gives no rows.
  EXPECT_EQ(s.substr(s.size() - 51),
            "\nHole  MIDI note  Name  Distance from edge (steps)\n");

  rec[notecount] = 255;
  // Only 3 bytes, as the record does not store the fourth byte of hole 128's distance. They read
  // as 0xABABAB00, which as a signed 32-bit number is -1414812928.
  memset(rec + holedistanceat(128), 0xAB, 3);
  s = showtext(rec);
  EXPECT_NE(
      s.find("Number of Notes                              255  (outside 1 to 128)\n"),
      std::string::npos);
  // Hole 128's distance as the editor shows it: the missing byte reads as 0.
  EXPECT_NE(s.find("\n 128          0  C-1                  -1414812928"),
            std::string::npos)
      << s;
  EXPECT_EQ(s.find("\n 129 "), std::string::npos);
}

}  // namespace
