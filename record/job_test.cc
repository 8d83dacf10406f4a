// The job file: its text both ways, the files it must not be, and its save,
// whole whatever stop signal comes.
#include "job.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lock.h"

namespace {

// Checks that a job survives the trip to text and back, that malformed text is refused with an
// exact message, and that saving and loading on disk keep to their rules. The text tests work in
// memory on the one job built here, changing its lines to get bad input. The disk tests each get a
// fresh folder and take the record's lock before they save, as a program would. The lock is state
// of the whole process, so the teardown gives it up before the next test.
jobstate sample() {
  jobstate j;
  // The quotes and the newline can't stand as they are in a one-line value: they are written as
  // \x22 and \x0A.
  j.song = "songs/Ode \"to\" joy\n.mid";
  j.songsize = 1234;
  // The leading zero shows that a hash is written with all 16 digits; a short one such as "12" is
  // refused when read.
  j.songhash = 0x0123456789abcdefu;
  j.record = "roll.ini";
  j.recordhash = 0xfedcba9876543210u;
  // Not in alphabetical order, so the text and the comparison after parsing also show that the
  // order given is kept.
  j.options = {{"transpose", "-12"}, {"fold", "yes"}, {"min-repeat", "2.8mm"}};
  j.increments = 271;
  j.punched = 12;
  j.advanced = true;
  return j;
}

TEST(Job, TextBothWays) {
  EXPECT_EQ(jobpath("machines/roll.ini"), "machines/roll.ini.job");
  jobstate j = sample();
  std::string text = jobtext(j);
  EXPECT_EQ(text,
            "# The roll being punched on roll.ini (rollpunch --resume goes on with it)\n"
            "song = songs/Ode \\x22to\\x22 joy\\x0A.mid\n"
            "songsize = 1234\n"
            "songhash = 0123456789abcdef\n"
            "record = roll.ini\n"
            "recordhash = fedcba9876543210\n"
            "option transpose = -12\n"
            "option fold = yes\n"
            "option min-repeat = 2.8mm\n"
            "increments = 271\n"
            "punched = 12\n"
            "advanced = yes\n");
  jobstate back;
  std::string why;
  ASSERT_TRUE(parsejob(text, "roll.ini.job", &back, &why)) << why;
  EXPECT_EQ(back.song, j.song);
  EXPECT_EQ(back.songsize, j.songsize);
  EXPECT_EQ(back.songhash, j.songhash);
  EXPECT_EQ(back.record, j.record);
  EXPECT_EQ(back.recordhash, j.recordhash);
  EXPECT_EQ(back.options, j.options);
  EXPECT_EQ(back.increments, 271u);
  EXPECT_EQ(back.punched, 12u);
  EXPECT_TRUE(back.advanced);
}

TEST(Job, WhatIsNoJob) {
  std::string whole = jobtext(sample());
  // Works on a copy, so each case starts from the whole text. The line must match exactly: if it
  // isn't found, erase() throws.
  auto without = [&](const std::string &line) {
    std::string t = whole;
    t.erase(t.find(line), line.size());
    return t;
  };
  struct {
    std::string text, why;
  } cases[] = {
      {without("punched = 12\n"), "j: not a job: no punched"},
      {whole + "punched = 13\n", "j:13: punched is already set on line 11"},
      {whole + "speed = 3\n", "j:13: unknown key \"speed\""},
      {whole + "speed\n", "j:13: expected \"key = value\", found \"speed\""},
      {without("advanced = yes\n") + "advanced = maybe\n",
       "j:12: bad value \"maybe\" for advanced"},
      {without("songhash = 0123456789abcdef\n") + "songhash = 12\n",
       "j:12: bad value \"12\" for songhash"},
      {without("song = songs/Ode \\x22to\\x22 joy\\x0A.mid\n") + "song = a\\b\n",
       "j:12: a value with a backslash that is no \\xNN: \"a\\x5Cb\""},
      {without("punched = 12\n") + "punched = 272\n",
       "j: not a job: 272 increments punched of 271"},
  };
  for (const auto &c : cases) {
    jobstate j;
    std::string why;
    EXPECT_FALSE(parsejob(c.text, "j", &j, &why)) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
  }
}

struct JobDir : testing::Test {
  std::string dir, record, job;
  void SetUp() override {
    // An array, not a pointer to a literal, since mkdtemp() writes the folder's real name over the
    // X's.
    char tmpl[] = "/tmp/job_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    record = dir + "/roll.ini";
    job = record + ".job";
  }
  void TearDown() override {
    // Does nothing in a test that took no lock.
    unlockrecord();
    ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0);
  }
};

TEST_F(JobDir, SavedLoadedAndRemoved) {
  jobstate j;
  std::string why;
  EXPECT_EQ(loadjob(record.c_str(), &j, &why), jobnone);
  EXPECT_EQ(whynosavejob(record.c_str()), "");
  ASSERT_EQ(lockrecord(record.c_str(), "roll.ini", "test", &why), locked) << why;
  // Neither 0 nor a signal's number, so the 0 expected below must have been set by the save.
  int signo = -1;
  ASSERT_TRUE(savejob(record.c_str(), sample(), &signo, &why)) << why;
  EXPECT_EQ(signo, 0);
  // Saved over the first job, so the load must find 13 and not 12.
  jobstate next = sample();
  next.punched = 13;
  next.advanced = false;
  ASSERT_TRUE(savejob(record.c_str(), next, &signo, &why)) << why;
  ASSERT_EQ(loadjob(record.c_str(), &j, &why), jobfound) << why;
  EXPECT_EQ(j.punched, 13u);
  EXPECT_FALSE(j.advanced);
  ASSERT_TRUE(removejob(record.c_str(), &why)) << why;
  EXPECT_EQ(loadjob(record.c_str(), &j, &why), jobnone);
}

// A stop signal that comes while the job is saved is taken, not lost, and
// the save is made: the job always says how far the roll is.
TEST_F(JobDir, AStopSignalDoesNotStopTheSave) {
  std::string why;
  ASSERT_EQ(lockrecord(record.c_str(), "roll.ini", "test", &why), locked) << why;
  struct sigaction sa = {}, old;
  // Does nothing, but keeps a delivered SIGTERM from ending the test process.
  sa.sa_handler = [](int) {};
  sigaction(SIGTERM, &sa, &old);
  // Pending as the save writes: the save finds it, as one that came then.
  sigset_t term, before, after;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  // Blocked before raise(), or the handler would have run before the save began and nothing would
  // be pending.
  sigprocmask(SIG_BLOCK, &term, &before);
  raise(SIGTERM);
  int signo = 0;
  bool ok = savejob(record.c_str(), sample(), &signo, &why);
  // Puts the test's own mask back and keeps in after the one the save left. This comes before the
  // old handler's return, so that a SIGTERM still pending would meet the empty one.
  sigprocmask(SIG_SETMASK, &before, &after);
  sigaction(SIGTERM, &old, nullptr);
  // Checked only now, since a failed ASSERT leaves the test at once and would leave the mask and
  // handler changed.
  ASSERT_TRUE(ok) << why;
  EXPECT_EQ(signo, SIGTERM);
  EXPECT_EQ(sigismember(&after, SIGTERM), 1) << "the mask as it was";
  jobstate j;
  EXPECT_EQ(loadjob(record.c_str(), &j, &why), jobfound) << why;
}

TEST_F(JobDir, OnlyARegularFileOfItsOwn) {
  jobstate j;
  std::string why;
  ASSERT_EQ(mkfifo(job.c_str(), 0600), 0);
  EXPECT_EQ(loadjob(record.c_str(), &j, &why), jobbad);
  EXPECT_EQ(why, job + " is a FIFO, not a regular file");
  ASSERT_EQ(unlink(job.c_str()), 0);
  // The record must exist, or the link to it would be one to a missing file, which is a case of
  // its own below.
  FILE *f = std::fopen(record.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // A relative target is looked up from the link's own folder, so this reaches the record in the
  // test's folder.
  ASSERT_EQ(symlink("roll.ini", job.c_str()), 0);
  EXPECT_EQ(loadjob(record.c_str(), &j, &why), jobbad);
  EXPECT_EQ(why, job + " is the record " + record + " itself, by another name");
  ASSERT_EQ(unlink(job.c_str()), 0);
  ASSERT_EQ(symlink("gone", job.c_str()), 0);
  EXPECT_EQ(loadjob(record.c_str(), &j, &why), jobbad);
  EXPECT_EQ(why, job + " is a symbolic link to a missing file");
  ASSERT_EQ(unlink(job.c_str()), 0);
  // A hard link is a regular file like any other; only its device and inode, the same as the
  // record's, tell what it is.
  ASSERT_EQ(link(record.c_str(), job.c_str()), 0);
  EXPECT_EQ(loadjob(record.c_str(), &j, &why), jobbad);
  EXPECT_EQ(why, job + " is the record " + record + " itself, by another name");
}

}  // namespace
