// The first records "rollini new" writes: note lists and the built-in
// scales.
#include "newrecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Notes may repeat or fall from item to item ("F#4,Gb4" gives 66 twice); only a run has to go
// upwards.
TEST(NewRecord, NoteLists) {
  struct {
    const char *list;
    std::vector<int> notes;  // empty: refused
  } cases[] = {
      {"C4,D4,G4", {60, 62, 67}},
      {"60,62,67", {60, 62, 67}},
      {"F#4,Gb4,b3,0,127", {66, 66, 59, 0, 127}},
      {"A4..C5,C-1", {69, 70, 71, 72, 0}},
      {"60..60", {60}},
      {"C4,,D4", {}},
      {"C4,", {}},
      {"", {}},
      {" C4", {}},
      {"128", {}},
      {"-1", {}},
      {"0060", {}},
      {"C4..", {}},
      {"C4..B3", {}},
      {"C4...D4", {}},
  };
  for (const auto &c : cases) {
    std::vector<int> notes;
    std::string error;
    // An accepted list has at least one note, so an empty expectation can stand for a refusal.
    EXPECT_EQ(parsenotes(c.list, &notes, &error), !c.notes.empty()) << c.list;
    if (!c.notes.empty()) {
      EXPECT_EQ(notes, c.notes) << c.list;
    } else {
      EXPECT_FALSE(error.empty()) << c.list;
    }
  }
  std::vector<int> notes;
  std::string error;
  EXPECT_TRUE(parsenotes("0..127", &notes, &error));
  EXPECT_EQ(notes.size(), 128u);
  // The run fills all 128 holes, and one more note is too many even though it repeats 0: holes are
  // counted, not different notes.
  EXPECT_FALSE(parsenotes("0..127,0", &notes, &error));
  EXPECT_EQ(error, "more than the 128 holes of a record");
}

TEST(NewRecord, EveryScaleReadsAndRises) {
  for (const scale &s : scales()) {
    std::vector<int> notes;
    std::string error;
    // A scale that cannot be read ends the whole test here, before its notes are compared.
    ASSERT_TRUE(parsenotes(s.notes, &notes, &error)) << s.name << ": " << error;
    for (size_t i = 1; i < notes.size(); i++) {
      // Strictly less, so a note given twice fails too.
      EXPECT_LT(notes[i - 1], notes[i]) << s.name;
    }
  }
}

}  // namespace
