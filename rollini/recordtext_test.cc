// The record as "key = value" text: export, import, the errors and warnings
// of a text.
#include "recordtext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "record.h"
#include "recordtext.h"
#include "settings.h"

namespace {

// Random bytes leave many fields far outside the editor's ranges. In about half of the records the
// count is then replaced by an edge value, since 128 and 129, on either side of the last hole,
// would seldom come up by chance.
void randomrecord(std::mt19937 &rnd, unsigned char *rec) {
  for (int i = 0; i < recordsize; i++) {
    rec[i] = static_cast<unsigned char>(rnd());
  }
  // Counts and notes where the edges are.
  const int counts[] = {0, 1, 88, 128, 129, 255};
  if (rnd() % 2) {
    rec[notecount] = static_cast<unsigned char>(counts[rnd() % 6]);
  }
}

// Runs a text through the whole import. The && skips resolvetext when parsing failed, and the
// fields are written only when both steps succeeded, which is what the tests of errors check.
// Without a notes argument the notes go to scratch and are dropped.
bool importinto(const std::string &text, unsigned char *rec,
                std::vector<textnote> *notes = nullptr, const textunits &units = {}) {
  std::vector<textvalue> values;
  std::vector<textnote> scratch;
  bool ok = parsetext(text, &values, notes != nullptr ? notes : &scratch, units) &&
            resolvetext(&values, rec, notes != nullptr ? notes : &scratch, units);
  if (ok) {
    // applytext comes before warntext so that warntext sees the record as the text leaves it: a
    // count set by the text decides which holes are in use. resolvetext, earlier, still gets the
    // old record.
    applytext(values, rec);
    warntext(values, rec, notes != nullptr ? notes : &scratch);
  }
  return ok;
}

TEST(RecordText, ExportThenImportGivesBackEveryRecord) {
  std::mt19937 rnd(20261220);
  for (int run = 0; run < 2000; run++) {
    unsigned char rec[recordsize], target[recordsize];
    randomrecord(rnd, rec);
    // The target starts with other random bytes, so that a field missing from the text or not
    // written by applytext shows in the comparison below.
    randomrecord(rnd, target);
    std::string text = exporttext(rec);
    std::vector<textvalue> values;
    std::vector<textnote> notes;
    ASSERT_TRUE(parsetext(text, &values, &notes)) << text;
    for (const textnote &n : notes) {
      ASSERT_TRUE(n.warning) << n.line << ": " << n.text;
    }
    ASSERT_EQ(values.size(), textfields().size());
    applytext(values, target);
    ASSERT_EQ(memcmp(rec, target, recordsize), 0) << text;
  }
}

TEST(RecordText, ExportNamesEveryFieldOnce) {
  unsigned char rec[recordsize] = {};
  rec[lptindex] = 3;
  setlong(rec, punchtime, -5);
  rec[holenoteat(128)] = 200;
  setlong(rec, holedistanceat(128), 0x12345678);  // the 0x78 is not stored
  std::string text = exporttext(rec);
  EXPECT_NE(text.find("\nport = 4\n"), std::string::npos);
  EXPECT_NE(text.find("\npunchtime = -5\n"), std::string::npos);
  EXPECT_NE(text.find("\nnote.128 = 200\n"), std::string::npos);
  EXPECT_NE(text.find("\ndistance.128 = 305419776\n"), std::string::npos);  // 0x12345600
  // One line for each field, in record order, hole 128's distance last.
  size_t lines = 0, at = 0;
  for (size_t eq; (eq = text.find(" = ", at)) != std::string::npos; at = eq + 1) {
    lines++;
  }
  // Two lines for each of the 128 holes make 256; the other 10 are the settings.
  EXPECT_EQ(lines, 266u);
  EXPECT_EQ(text.compare(text.size() - 26, 26, "\ndistance.128 = 305419776\n"), 0);
}

TEST(RecordText, ErrorsNameTheLineAndChangeNothing) {
  // message is a piece of the expected text, not always the whole. The multiples of 256 offered
  // for hole 128 are the neighbours of the refused value: 1000 lies between 768 and 1024, -1
  // between -256 and 0. For 2147483647 there is only 2147483392, as the next one, 2147483648, is
  // past a signed 32-bit field.
  struct {
    const char *text;
    int line;
    const char *message;
  } cases[] = {
      {"port = 2\nspeed = 4\n", 2, "unknown key \"speed\""},
      {"note.0 = 4\n", 1, "unknown key \"note.0\""},
      {"note.129 = 4\n", 1, "unknown key \"note.129\""},
      {"note.01 = 4\n", 1, "unknown key \"note.01\""},
      {"Port = 4\n", 1, "unknown key \"Port\""},
      {"= 4\n", 1, "unknown key \"\""},
      {"port = 2\n# c\n\nport = 3\n", 4, "port is already set on line 1"},
      {"port 2\n", 1, "expected \"key = value\", found \"port 2\""},
      {"port = \n", 1, "bad number \"\" for port"},
      {"port = two\n", 1, "bad number \"two\" for port"},
      {"port = 2x\n", 1, "bad number \"2x\" for port"},
      {"port = 2 3\n", 1, "bad number \"2 3\" for port"},
      {"port = 0x2\n", 1, "bad number \"0x2\" for port"},
      {"note.2 = H4\n", 1, "bad note \"H4\" for note.2 (a number, or a name from C-1"},
      {"note.2 = G#9\n", 1, "bad note \"G#9\" for note.2"},
      {"port = C4\n", 1, "bad number \"C4\" for port"},
      {"port = -\n", 1, "bad number \"-\" for port"},
      {"port = 0\n", 1, "port 0 does not fit the record, which holds 1 to 256"},
      {"channel = 257\n", 1, "channel 257 does not fit the record, which holds 1 to 256"},
      {"count = -1\n", 1, "count -1 does not fit the record, which holds 0 to 255"},
      {"note.5 = 256\n", 1, "note.5 256 does not fit the record, which holds 0 to 255"},
      {"baseline = 2147483648\n", 1,
       "baseline 2147483648 does not fit the record, which holds -2147483648 to "
       "2147483647"},
      {"distance.3 = -2147483649\n", 1, "distance.3 -2147483649 does not fit the record"},
      {"punchtime = 99999999999999999999999\n", 1, "does not fit the record"},
      {"distance.128 = 1000\n", 1,
       "distance.128 1000: the record keeps only the upper three bytes of this distance, "
       "so its lowest byte must be 0 (a multiple of 256, such as 768 or 1024)"},
      {"distance.128 = -1\n", 1, "(a multiple of 256, such as -256 or 0)"},
      {"distance.128 = 2147483647\n", 1, "(a multiple of 256, such as 2147483392)"},
  };
  for (const auto &c : cases) {
    unsigned char rec[recordsize], before[recordsize];
    // Seeding anew in each round gives every case the same random record, and the copy in before
    // then reveals a single changed byte.
    std::mt19937 rnd(7);
    randomrecord(rnd, rec);
    memcpy(before, rec, recordsize);
    std::vector<textnote> notes;
    EXPECT_FALSE(importinto(c.text, rec, &notes)) << c.text;
    EXPECT_EQ(memcmp(rec, before, recordsize), 0) << c.text;
    bool found = false;
    for (const textnote &n : notes) {
      if (!n.warning && n.line == c.line && n.text.find(c.message) != std::string::npos) {
        found = true;
      }
    }
    EXPECT_TRUE(found) << c.text << (notes.empty() ? "" : " gave: " + notes[0].text);
  }
}

TEST(RecordText, ValuesTheEditorRefusesAreStoredWithAWarning) {
  // Each value fits its bytes but not the editor's range. stored holds what must be in the record:
  // port and channel one lower than written, 4-byte values with the highest byte first (1000000001
  // is 0x3B9ACA01), and hole 128's distance without its lowest byte, so that -256, which is
  // 0xFFFFFF00, leaves three bytes of 0xFF.
  struct {
    const char *text;
    int address, bytes;
    unsigned char stored[4];
  } cases[] = {
      {"port = 256", lptindex, 1, {255}},
      {"port = 5", lptindex, 1, {4}},
      {"channel = 17", midichannel, 1, {16}},
      {"count = 0", notecount, 1, {0}},
      {"count = 255", notecount, 1, {255}},
      {"note.1 = 128", holenoteat(1), 1, {128}},
      {"baseline = 0", baseline, 4, {0, 0, 0, 0}},
      {"baseline = -1", baseline, 4, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"punchtime = 1000000001", punchtime, 4, {0x3B, 0x9A, 0xCA, 0x01}},
      {"distance.128 = -256", holedistanceat(128), 3, {0xFF, 0xFF, 0xFF}},
      {"distance.128 = -2147483648", holedistanceat(128), 3, {0x80, 0, 0}},
  };
  for (const auto &c : cases) {
    unsigned char rec[recordsize] = {};
    // With 128 holes in use, the cases for hole 1 and hole 128 are warned about; holes past the
    // count would not be.
    rec[notecount] = 128;
    std::vector<textnote> notes;
    ASSERT_TRUE(importinto(c.text, rec, &notes)) << c.text;
    // Exactly one note: the record's untouched baseline is 0, which would be refused too, but only
    // values the text sets are warned about.
    ASSERT_EQ(notes.size(), 1u) << c.text;
    EXPECT_TRUE(notes[0].warning);
    EXPECT_NE(notes[0].text.find("which the editor accepts; stored anyway"),
              std::string::npos)
        << notes[0].text;
    EXPECT_EQ(memcmp(rec + c.address, c.stored, c.bytes), 0) << c.text;
  }
}

TEST(RecordText, BlanksCommentsAndLineEndsAreTolerated) {
  unsigned char rec[recordsize] = {};
  std::vector<textnote> notes;
  ASSERT_TRUE(
      importinto("# a comment\r\n\r\n   \t\n  # indented comment\n\tport=4\r\n"
                 "baseline   =   +256  \ndistance.128 = 1000000000\n note.88 = 108",
                 rec, &notes));
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(rec[lptindex], 3);
  EXPECT_EQ(longat(rec, baseline), 256);
  EXPECT_EQ(rec[holenoteat(88)], 108);
  // 1000000000 is 0x3B9ACA00. Its lowest byte is 0, so hole 128 can take it, and the other three
  // are the bytes checked here.
  EXPECT_EQ(rec[667], 0x3B);
  EXPECT_EQ(rec[668], 0x9A);
  EXPECT_EQ(rec[669], 0xCA);
  // Fields the text leaves out keep their bytes.
  EXPECT_EQ(rec[midichannel], 0);
  EXPECT_EQ(longat(rec, punchtime), 0);
}

TEST(RecordText, EveryErrorIsReported) {
  unsigned char rec[recordsize] = {};
  std::vector<textnote> notes;
  EXPECT_FALSE(importinto("a = 1\nport = 9\nport = 1\nb\n", rec, &notes));
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].line, 1);
  EXPECT_EQ(notes[1].line, 3);
  EXPECT_EQ(notes[2].line, 4);
  for (const textnote &n : notes) {
    EXPECT_FALSE(n.warning);
  }
}

TEST(RecordText, HolesPastTheCountAreNotWarnedAbout) {
  struct {
    int count;
    const char *text;
    std::vector<int> warnedlines;
  } cases[] = {
      {3, "note.4 = 200\ndistance.4 = 0\nnote.3 = 200\n", {3}},
      {3, "count = 4\nnote.4 = 200\ndistance.5 = 0\n", {2}},
      {88, "count = 2\nnote.3 = 200\ndistance.2 = -7\n", {3}},
      {200, "note.128 = 255\ndistance.128 = 0\n", {1, 2}},
      {0, "note.1 = 255\n", {}},
  };
  for (const auto &c : cases) {
    unsigned char rec[recordsize] = {};
    rec[notecount] = static_cast<unsigned char>(c.count);
    std::vector<textnote> notes;
    ASSERT_TRUE(importinto(c.text, rec, &notes)) << c.text;
    std::vector<int> lines;
    for (const textnote &n : notes) {
      EXPECT_TRUE(n.warning);
      lines.push_back(n.line);
    }
    EXPECT_EQ(lines, c.warnedlines) << c.text;
  }
}

TEST(RecordText, ValuesWithTheirUnits) {
  textunits units;
  units.sizes.carriage = 28200000;  // 0.0282 mm
  units.sizes.roller = 30000000;    // 0.03 mm
  units.sizesname = "m.mm";
  unsigned char rec[recordsize] = {};
  // The text below sets 40 instead. With these 10 steps the increment time would come out as 8436
  // us rather than 33746.
  setlong(rec, rollersteps, 10);
  rec[notecount] = 1;
  std::vector<textnote> notes;
  // The speed takes the text's roller steps, wherever they come in it:
  // 40 x 0.03 mm at 35.56 mm/s is 33745.78 us.
  ASSERT_TRUE(
      importinto("incrementtime = 35.56mm/s\npunchtime = 15 ms\n"
                 "baseline = 6mm\nrollersteps = 40\ndistance.1 = 0.05mm\n"
                 "carriagesteptime = 1.5ms\n",
                 rec, &notes, units));
  EXPECT_EQ(longat(rec, incrementtime), 33746);
  EXPECT_EQ(longat(rec, punchtime), 15000);
  // 6 mm / 0.0282 mm is 212.77 steps, rounded to 213. That is off by about 0.1 %, too little for a
  // note, so only distance.1 gets one.
  EXPECT_EQ(longat(rec, baseline), 213);
  EXPECT_EQ(longat(rec, holedistanceat(1)), 2);
  EXPECT_EQ(longat(rec, carriagesteptime), 1500);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].line, 5);
  EXPECT_TRUE(notes[0].warning);
  EXPECT_EQ(notes[0].text,
            "distance.1 0.05mm is 1.773 carriage steps, rounded to 2 (12.8 % more)");

  // Without the text's roller steps, the record's.
  ASSERT_TRUE(importinto("incrementtime = 35.56mm/s\n", rec, &notes, units));
  // The first import left rollersteps at 40 in the record, so the same time comes out again.
  EXPECT_EQ(longat(rec, incrementtime), 33746);

  struct {
    const char *text;
    const char *message;
  } cases[] = {
      {"baseline = 6mm\n",
       "baseline 6mm needs carriagemm, the millimetres of a carriage step, which roll.mm "
       "does not give"},
      {"incrementtime = 35.56mm/s\n", "incrementtime 35.56mm/s needs rollermm"},
      {"punchtime = 3h\n",
       "punchtime \"3h\": unknown unit \"h\" (us, ms or s; none is us)"},
      {"punchtime = 3000s\n",
       "punchtime 3000s (3000000000) does not fit the record, which holds -2147483648 to "
       "2147483647"},
      {"distance.128 = 1mm\n", "distance.128 1mm (1000000)"},
  };
  // A carriage step of 1000 pm makes 1mm 1000000 steps, which is 0xF4240: its lowest byte is 0x40,
  // so hole 128 cannot hold it, and the error must show the converted number.
  textunits steps;
  steps.sizes.carriage = 1000;
  for (const auto &c : cases) {
    unsigned char before[recordsize];
    memcpy(before, rec, recordsize);
    // The imports above left a note here; without clearing, back() below could belong to an
    // earlier import.
    notes.clear();
    EXPECT_FALSE(importinto(c.text, rec, &notes,
                            strstr(c.text, "distance") != nullptr ? steps : textunits()))
        << c.text;
    EXPECT_EQ(memcmp(rec, before, recordsize), 0) << c.text;
    ASSERT_FALSE(notes.empty()) << c.text;
    EXPECT_NE(notes.back().text.find(c.message), std::string::npos) << notes.back().text;
  }
}

}  // namespace
