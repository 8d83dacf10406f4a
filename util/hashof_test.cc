// The hash of known bytes, and its text both ways.
#include "hashof.h"

#include <gtest/gtest.h>

#include <cstring>

// No bytes must give the bare starting value; the other two also fix the order of xor before
// multiply.
TEST(Hashof, KnownValues) {
  // FNV-1a's published 64-bit values.
  EXPECT_EQ(hashof(nullptr, 0), 0xcbf29ce484222325u);
  EXPECT_EQ(hashof(reinterpret_cast<const unsigned char *>("a"), 1), 0xaf63dc4c8601ec8cu);
  const char *foobar = "foobar";
  EXPECT_EQ(hashof(reinterpret_cast<const unsigned char *>(foobar), std::strlen(foobar)),
            0x85944171f73967e8u);
}

TEST(Hashof, TextBothWays) {
  EXPECT_EQ(hashtext(0xaf63dc4c8601ec8cu), "af63dc4c8601ec8c");
  EXPECT_EQ(hashtext(1), "0000000000000001");
  uint64_t h = 0;
  EXPECT_TRUE(readhash("af63dc4c8601ec8c", &h));
  EXPECT_EQ(h, 0xaf63dc4c8601ec8cu);
  // Empty, one digit short, one too many, capitals, a letter past f, and a leading space that
  // still makes sixteen characters.
  for (const char *bad : {"", "af63dc4c8601ec8", "af63dc4c8601ec8c0", "AF63DC4C8601EC8C",
                          "af63dc4c8601ec8g", " af63dc4c8601ec8"}) {
    EXPECT_FALSE(readhash(bad, &h)) << bad;
  }
}
