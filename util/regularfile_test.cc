#include "regularfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A regular file is opened; a FIFO (which would wait for a writer) or a
// folder is not; a name that leads to another file by the time it is
// opened is refused.
TEST(RegularFile, OnlyTheRegularFileLookedAt) {
  char dir[] = "/tmp/regularfile.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string d = dir, song = d + "/song.mid", other = d + "/other.mid",
                    fifo = d + "/fifo";
  for (const std::string &name : {song, other}) {
    FILE *f = std::fopen(name.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct stat st;
  int fd;
  ASSERT_EQ(stat(song.c_str(), &st), 0);
  EXPECT_EQ(regularopen(song.c_str(), st, &fd), regularopened);
  EXPECT_GE(fd, 0);
  close(fd);
  for (const std::string &name : {fifo, d}) {
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(regularopen(name.c_str(), st, &fd), regularkind) << name;
    EXPECT_EQ(fd, -1);
  }
  ASSERT_EQ(stat(song.c_str(), &st), 0);
  ASSERT_EQ(rename(other.c_str(), song.c_str()), 0);
  EXPECT_EQ(regularopen(song.c_str(), st, &fd), regularchanged);
  EXPECT_EQ(fd, -1);
  ASSERT_EQ(unlink(song.c_str()), 0);
  EXPECT_EQ(regularopen(song.c_str(), st, &fd), regularfailed);
  unlink(fifo.c_str());
  rmdir(dir);
}

}  // namespace
