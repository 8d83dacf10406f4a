// For tests of code that reads /proc, /sys or /dev under a root folder: a
// scratch folder as that root, removed at the end, and files put into it.
#ifndef MACHINE_TESTING_SCRATCHTREE_H_
#define MACHINE_TESTING_SCRATCHTREE_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

class ScratchTree : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/scratchtree-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    root = dir;
  }
  void TearDown() override { ASSERT_EQ(system(("rm -rf " + root).c_str()), 0); }
  // Writes text to root + path, making the folders on the way.
  void file(const std::string &path, const std::string &text) {
    std::string full = root + path;
    ASSERT_EQ(system(("mkdir -p " + full.substr(0, full.rfind('/'))).c_str()), 0);
    FILE *f = std::fopen(full.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  std::string root;
};

#endif  // MACHINE_TESTING_SCRATCHTREE_H_
