#include "settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record.h"

namespace {

std::vector<const setting *> allfields() {
  std::vector<const setting *> all;
  for (const setting &s : settings) {
    all.push_back(&s);
  }
  for (const setting &f : holefields) {
    all.push_back(&f);
  }
  return all;
}

// n as the messages write it: 1000000000 is "1,000,000,000".
std::string withcommas(int32_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); i++) {
    if (i > 0 && (digits.size() - i) % 3 == 0) {
      out += ',';
    }
    out += digits[i];
  }
  return out;
}

// The ten settings lie one after the other from byte 0, then the 128 notes and
// the 128 distances, the last distance one byte short.
TEST(Settings, FieldsTileTheRecordInOrder) {
  int next = 0;
  for (const setting &s : settings) {
    EXPECT_EQ(s.offset, next) << s.key;
    next += s.width;
  }
  for (const setting &f : holefields) {
    EXPECT_EQ(f.offset, next) << f.key;
    next += holecount * f.width;
  }
  EXPECT_EQ(next, recordsize + 1);
  for (const setting *s : allfields()) {
    EXPECT_TRUE(s->width == 1 || s->width == longsize) << s->key;
  }
}

TEST(Settings, RangeTextSaysMinAndMax) {
  for (const setting *s : allfields()) {
    EXPECT_EQ(s->range, withcommas(s->min) + " to " + withcommas(s->max)) << s->key;
    EXPECT_GE(s->min, storablemin(*s)) << s->key;
    EXPECT_LE(s->max, storablemax(*s)) << s->key;
  }
}

}  // namespace
