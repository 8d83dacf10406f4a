#include "lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>

#include "sizes.h"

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
    for (const std::string &n : names()) {
      std::string p = dir + "/" + n;
      if (unlink(p.c_str()) != 0) {
        rmdir(p.c_str());
      }
    }
    rmdir(dir.c_str());
  }
  std::set<std::string> names() {
    std::set<std::string> all;
    if (DIR *d = opendir(dir.c_str())) {
      while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") {
          all.insert(n);
        }
      }
      closedir(d);
    }
    return all;
  }
  void put(const std::string &name, size_t size) {
    FILE *f = fopen((dir + "/" + name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    for (size_t i = 0; i < size; i++) {
      fputc('x', f);
    }
    fclose(f);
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

TEST_F(LockDir, TakeoverRemovesOnlyTheTemporariesTheLeftLockNames) {
  // A run killed while saving left its lock file, listing the temporaries it
  // made with their inodes; here, beside them, what must stay.
  put("roll.ini", 670);
  put("roll.ini.Trial1", 100);  // a trial file cut short
  put("roll.ini.Whole2", 670);  // a whole new record
  ASSERT_EQ(link(record.c_str(), (dir + "/roll.ini.Newrec").c_str()),
            0);                 // linked as roll.ini
  put("roll.ini.Large3", 671);  // larger than a record: no temporary of ours
  ASSERT_EQ(mkdir((dir + "/roll.ini.Folder").c_str(), 0755), 0);
  put("other", 10);
  ASSERT_EQ(link((dir + "/other").c_str(), (dir + "/roll.ini.Linked").c_str()), 0);
  ASSERT_EQ(symlink("other", (dir + "/roll.ini.Symlnk").c_str()), 0);
  put("roll.ini.Future", 670);  // changed after the lock was taken
  struct timespec future[2] = {{0, UTIME_OMIT}, {time(nullptr) + 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/roll.ini.Future").c_str(), future, 0), 0);
  put("roll.ini.bak", 670);          // not a temporary's name
  put("other.ini.Abcdef", 670);      // another record's
  put("roll.ini.Cutoff", 670);       // its line cut short
  put("roll.ini.Bare12", 670);       // listed by name only: nothing proves it the run's
  put("roll.ini.Theirs", 670);       // listed with another inode: the owner's own
  put("roll.ini.Notled", 670);       // named like one, but not in the lock file
  put("roll.ini.job.Jobtmp", 2000);  // a job's, larger than a record
  put("roll.ini.job.Toobig", joblimit + 1);  // larger than any job
  put("roll.mm.Siztmp", 700);                // a sizes file's, larger than a record
  put("roll.mm.Toobig", sizeslimit + 1);     // larger than any sizes file
  auto listed = [&](const char *name, int inodeoff = 0) {
    struct stat st;
    EXPECT_EQ(lstat((dir + "/" + name).c_str(), &st), 0) << name;
    return std::string(name) + " " + std::to_string(st.st_dev) + " " +
           std::to_string(st.st_ino + ino_t(inodeoff)) + "\n";
  };
  std::string left =
      "999999 rollsetup\n" + listed("roll.ini.Trial1") + listed("roll.ini.Whole2") +
      listed("roll.ini.Newrec") + listed("roll.ini.Large3") + listed("roll.ini.Folder") +
      listed("roll.ini.Linked") + listed("roll.ini.Symlnk") + listed("roll.ini.Future") +
      listed("roll.ini.bak") + listed("other.ini.Abcdef") + "../" +
      listed("roll.ini.Trial1") + "roll.ini.Bare12\n" + listed("roll.ini.Theirs", 1) +
      listed("roll.ini.job.Jobtmp") + listed("roll.ini.job.Toobig") +
      listed("roll.mm.Siztmp") + listed("roll.mm.Toobig") + listed("roll.ini.Cutoff");
  left.pop_back();
  FILE *f = fopen(lock.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(left.c_str(), f);
  fclose(f);
  std::set<std::string> stay = names();
  for (const char *gone : {"roll.ini.Trial1", "roll.ini.Whole2", "roll.ini.Newrec",
                           "roll.ini.job.Jobtmp", "roll.mm.Siztmp"}) {
    stay.erase(gone);
  }

  std::string why;
  ASSERT_EQ(lockrecord(record.c_str(), "roll.ini", "next", &why), locked) << why;
  EXPECT_EQ(names(), stay);
  EXPECT_EQ(contents(lock), std::to_string(getpid()) + " next\n");
  struct stat st;
  ASSERT_EQ(stat(record.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);
  EXPECT_EQ(st.st_size, 670);

  // This run's own temporaries are noted for the next one, with their inodes.
  std::string mine = dir + "/roll.ini.Mine12";
  int fd = open(mine.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  locktemporary(mine.c_str(), fd);
  close(fd);
  EXPECT_EQ(contents(lock),
            std::to_string(getpid()) + " next\n" + listed("roll.ini.Mine12"));
}

// Three processes take the lock and give it up as fast as they can, for a
// second: each attempt is taken or refused as busy, never refused for a lock
// file its holder was removing as this one looked at it (with no link left,
// it is no hard link of another file).
TEST_F(LockDir, ALockFileGoneMeanwhileIsTriedAgain) {
  const int others = 2;
  pid_t pids[others];
  int pipes[others][2];
  for (int i = 0; i < others; i++) {
    ASSERT_EQ(pipe(pipes[i]), 0);
    pids[i] = fork();
    ASSERT_GE(pids[i], 0);
    if (pids[i] == 0) {
      close(pipes[i][0]);
      struct timespec end;
      clock_gettime(CLOCK_MONOTONIC, &end);
      end.tv_sec += 1;
      std::string first;
      for (struct timespec now = {0, 0};
           now.tv_sec < end.tv_sec ||
           (now.tv_sec == end.tv_sec && now.tv_nsec < end.tv_nsec);
           clock_gettime(CLOCK_MONOTONIC, &now)) {
        std::string why;
        lockresult r = lockrecord(record.c_str(), "roll.ini", "hammer", &why);
        if (r == locked) {
          unlockrecord();
        } else if (r != lockbusy && first.empty()) {
          first = why + "\n";
        }
      }
      if (write(pipes[i][1], first.data(), first.size()) < 0) {
        _exit(2);
      }
      _exit(0);
    }
    close(pipes[i][1]);
  }
  std::string seen;
  for (int i = 0; i < others; i++) {
    char buf[512];
    ssize_t n;
    while ((n = read(pipes[i][0], buf, sizeof buf)) > 0) {
      seen.append(buf, size_t(n));
    }
    close(pipes[i][0]);
    int status;
    ASSERT_EQ(waitpid(pids[i], &status, 0), pids[i]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(seen, "");
  EXPECT_EQ(names(), std::set<std::string>{});
}

TEST_F(LockDir, TakeoverKeepsTemporariesOfAnotherOwner) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "files of two owners need root to make";
  }
  // A left lock file of an ordinary user's names a file that user did not
  // make; one of root's may name files it gave to the record's owner.
  for (uid_t lockowner : {65534u, 0u}) {
    put("roll.ini.Theirs", 670);
    ASSERT_EQ(chown((dir + "/roll.ini.Theirs").c_str(), 1234, 1234), 0);
    struct stat st;
    ASSERT_EQ(stat((dir + "/roll.ini.Theirs").c_str(), &st), 0);
    FILE *f = fopen(lock.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "999999 rollsetup\nroll.ini.Theirs %llu %llu\n",
            static_cast<unsigned long long>(st.st_dev),
            static_cast<unsigned long long>(st.st_ino));
    fclose(f);
    ASSERT_EQ(chown(lock.c_str(), lockowner, lockowner), 0);
    std::string why;
    ASSERT_EQ(lockrecord(record.c_str(), "roll.ini", "next", &why), locked) << why;
    EXPECT_EQ(names().count("roll.ini.Theirs"), lockowner == 0 ? 0u : 1u) << lockowner;
    unlockrecord();
    unlink((dir + "/roll.ini.Theirs").c_str());
  }
}

}  // namespace
