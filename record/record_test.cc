#include "record.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Record, LongsAreBigEndianAndSigned) {
  struct {
    unsigned char bytes[4];
    int32_t value;
  } cases[] = {
      {{0x00, 0x00, 0x01, 0x00}, 256},       {{0x3B, 0x9A, 0xCA, 0x00}, 1000000000},
      {{0x00, 0x01, 0x00, 0x00}, 65536},     {{0x00, 0x00, 0x00, 0x01}, 1},
      {{0xFF, 0xFF, 0xFF, 0xFF}, -1},        {{0x80, 0x00, 0x00, 0x00}, INT32_MIN},
      {{0x7F, 0xFF, 0xFF, 0xFF}, INT32_MAX},
  };
  for (const auto &c : cases) {
    unsigned char rec[recordsize] = {};
    memcpy(rec + baseline, c.bytes, 4);
    EXPECT_EQ(longat(rec, baseline), c.value);

    unsigned char out[recordsize];
    memset(out, 0xAA, sizeof out);
    setlong(out, baseline, c.value);
    EXPECT_EQ(memcmp(out + baseline, c.bytes, 4), 0) << c.value;
    EXPECT_EQ(out[baseline - 1], 0xAA);
    EXPECT_EQ(out[baseline + 4], 0xAA);
  }
}

TEST(Record, LayoutOffsets) {
  EXPECT_EQ(holenoteat(1), 31);
  EXPECT_EQ(holenoteat(128), 158);
  EXPECT_EQ(holedistance, 159);
}

// The count byte as it may be found: 0 and anything up to 255.
TEST(Record, HolesInUseStopAtTheTables) {
  const struct {
    unsigned char count;
    int inuse;
  } cases[] = {{0, 0}, {1, 1}, {88, 88}, {127, 127}, {128, 128}, {129, 128}, {255, 128}};
  for (const auto &c : cases) {
    unsigned char rec[recordsize] = {};
    rec[notecount] = c.count;
    EXPECT_EQ(holesinuse(rec), c.inuse) << int(c.count);
  }
}

// Hole 128's distance has only three bytes inside the record: the fourth is
// read as 0 and never written, so nothing past the record is touched.
TEST(Record, Hole128DistanceKeepsItsUpperThreeBytes) {
  const int hole128 = 667;  // hole 128's distance
  unsigned char buf[recordsize + 1];
  memset(buf, 0x11, sizeof buf);
  buf[recordsize] = 0x5A;  // a guard byte just past the record
  EXPECT_EQ(longat(buf, hole128), 0x11111100);
  setlong(buf, hole128, 0x12345678);
  EXPECT_EQ(buf[667], 0x12);
  EXPECT_EQ(buf[668], 0x34);
  EXPECT_EQ(buf[669], 0x56);
  EXPECT_EQ(buf[recordsize], 0x5A);
  EXPECT_EQ(longat(buf, hole128), 0x12345600);
}
