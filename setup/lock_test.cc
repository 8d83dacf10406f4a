#include "lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct LockDir : testing::Test {
  std::string dir;
  std::string record;
  std::string lock;
  void SetUp() override {
    char tmpl[] = "/tmp/lock_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    record = dir + "/roll.ini";
    lock = dir + "/.roll.ini.lock";
  }
  void TearDown() override {
    unlockrecord();
    unlink(lock.c_str());
    rmdir(dir.c_str());
  }
  bool exists(const std::string &p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
  }
  std::string contents(const std::string &p) {
    std::string s;
    if (FILE *f = fopen(p.c_str(), "r")) {
      int c;
      while ((c = getc(f)) != EOF) {
        s += static_cast<char>(c);
      }
      fclose(f);
    }
    return s;
  }
};

TEST(LockPath, BesideTheRecord) {
  EXPECT_EQ(lockpath("roll.ini"), ".roll.ini.lock");
  EXPECT_EQ(lockpath("machine1/roll.ini"), "machine1/.roll.ini.lock");
  EXPECT_EQ(lockpath("/srv/punch/a.ini"), "/srv/punch/.a.ini.lock");
}

TEST_F(LockDir, SecondHolderIsRefusedAndToldWho) {
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string why;
    char c = lockrecord(record.c_str(), "roll.ini", "holder", &why) == locked ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1 || read(done[0], &c, 1) != 1) {
      _exit(2);
    }
    exit(0);  // the lock file goes at exit
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_TRUE(exists(lock));
  std::string why;
  EXPECT_EQ(lockrecord(record.c_str(), "roll.ini", "second", &why), lockbusy);
  EXPECT_EQ(why,
            "roll.ini is being edited by process " + std::to_string(child) + " (holder)");
  ASSERT_EQ(write(done[1], "x", 1), 1);
  int status;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(exists(lock)) << "removed when the holder ends";

  EXPECT_EQ(lockrecord(record.c_str(), "roll.ini", "second", &why), locked);
  EXPECT_EQ(contents(lock), std::to_string(getpid()) + " second\n");
  unlockrecord();
  EXPECT_FALSE(exists(lock));
  for (int fd : {ready[0], ready[1], done[0], done[1]}) {
    close(fd);
  }
}

TEST_F(LockDir, LeftBehindLockFileIsTakenOver) {
  // As a run killed while it held the lock leaves it: a holder long gone.
  FILE *f = fopen(lock.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("999999 rollsetup\n", f);
  fclose(f);
  ASSERT_EQ(chmod(lock.c_str(), 0400), 0);
  std::string why;
  EXPECT_EQ(lockrecord(record.c_str(), "roll.ini", "next", &why), locked) << why;
  EXPECT_EQ(contents(lock), std::to_string(getpid()) + " next\n");
}

}  // namespace
