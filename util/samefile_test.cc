#include "samefile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

TEST(Samefile, FilesAndNamesWithNoFileYet) {
  char tmpl[] = "/tmp/samefile_test.XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  auto at = [&dir](const char *name) { return dir + "/" + name; };
  FILE *f = fopen(at("a").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  f = fopen(at("b").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  ASSERT_EQ(link(at("a").c_str(), at("hard").c_str()), 0);
  ASSERT_EQ(symlink("a", at("soft").c_str()), 0);
  ASSERT_EQ(symlink("gone", at("dangling").c_str()), 0);
  ASSERT_EQ(mkdir(at("sub").c_str(), 0755), 0);
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {at("a"), at("a"), true},
      {at("a"), at("hard"), true},
      {at("a"), at("soft"), true},
      {at("a"), at("sub/../a"), true},
      {at("a"), at("b"), false},
      // Names with no file yet: one file once either is made.
      {at("new"), at("new"), true},
      {at("new"), at("sub/../new"), true},
      {at("new"), at("./new"), true},
      {at("new"), at("other"), false},
      {at("new"), at("sub/new"), false},
      // A new name and a file are never one; nor a name in no folder.
      {at("new"), at("a"), false},
      {at("nodir/new"), at("nodir/new"), false},
      // A symbolic link to a missing file is a file there, not a new name.
      {at("dangling"), at("gone"), false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(samefile(c.a.c_str(), c.b.c_str()), c.same) << c.a << " " << c.b;
    EXPECT_EQ(samefile(c.b.c_str(), c.a.c_str()), c.same) << c.b << " " << c.a;
  }
  for (const char *name : {"a", "b", "hard", "soft", "dangling"}) {
    unlink(at(name).c_str());
  }
  rmdir(at("sub").c_str());
  rmdir(dir.c_str());
}

}  // namespace
