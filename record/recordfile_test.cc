/*
 * Runs the record's load and save functions on real files in a new folder under /tmp and checks
 * the result, the bytes and what else lies in the folder. A test plants a file, link, directory or
 * pending signal as roll.ini's surroundings, makes the call, then looks at the outcome through
 * plain stdio and stat rather than through the code under test. The fixture's listing of the
 * folder is what shows up a forgotten temporary. Since a successful save leaves the stop signals
 * blocked, the fixture notes the signal mask before each test and puts it back afterwards.
 */
#include "recordfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "record.h"

namespace {

struct Scratch : testing::Test {
  std::string dir;
  std::string path;
  sigset_t mask;  // a save leaves the stop signals blocked
  void SetUp() override {
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    // A writable array, because mkdtemp puts the name it chose in place of the X's.
    char tmpl[] = "/tmp/recordfile_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    path = dir + "/roll.ini";
  }
  void TearDown() override {
    // Without this the next test would start with the stop signals blocked.
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    // Only plain files and links go this way. A test that makes a directory named roll.ini removes
    // it itself, and files() leaves out sub, which has its own rmdir; the last rmdir works only on
    // an empty folder.
    for (const std::string &f : files()) {
      unlink((dir + "/" + f).c_str());
    }
    rmdir((dir + "/sub").c_str());
    rmdir(dir.c_str());
  }
  // Writes through the existing file, if there is one: inode, permission bits and any symbolic
  // link stay. The file is closed before returning, so a load that follows sees all the bytes.
  void put(const std::vector<unsigned char> &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) {
      fwrite(bytes.data(), 1, bytes.size(), f);
    }
    fclose(f);
  }
  // A file that cannot be opened gives an empty vector, just as an empty file does.
  std::vector<unsigned char> get() {
    std::vector<unsigned char> bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (f != nullptr) {
      int c;
      while ((c = getc(f)) != EOF) {
        bytes.push_back(static_cast<unsigned char>(c));
      }
      fclose(f);
    }
    return bytes;
  }
  saveresult save(const unsigned char *rec, const recordstamp *loaded = nullptr) {
    // Starts at -1 so that the check for 0 proves that the save stored it, also when it failed or
    // was refused. A test that expects a stop signal has to call saverecord itself.
    int sig = -1;
    saveresult r = saverecord(path.c_str(), rec, loaded, &sig);
    EXPECT_EQ(sig, 0);
    return r;
  }
  // The names come in readdir's order, unsorted, so the tests compare a single name or just the
  // count.
  std::vector<std::string> files() {
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
      return names;
    }
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != ".." && n != "sub") {
        names.push_back(n);
      }
    }
    closedir(d);
    return names;
  }
};

// Byte i is i * 7 + 3 modulo 256: 3, 10, 17 and so on, with byte 36 at 255 and byte 37 back at 6.
// As 7 is odd, 256 bytes in a row all differ, so bytes lost or moved by less than that show up.
std::vector<unsigned char> pattern(size_t n) {
  std::vector<unsigned char> v(n);
  for (size_t i = 0; i < n; i++) {
    v[i] = static_cast<unsigned char>(i * 7 + 3);
  }
  return v;
}

// The sizes sit on both sides of the limit: 671 just fills the loader's buffer, which has one byte
// to spare, and 2000 is more than it ever reads.
TEST_F(Scratch, LoadAcceptsExactly670Bytes) {
  struct {
    size_t size;
    loadresult result;
  } cases[] = {
      {0, loadshort}, {1, loadshort},  {669, loadshort},
      {670, loadok},  {671, loadlong}, {2000, loadlong},
  };
  for (const auto &c : cases) {
    put(pattern(c.size));
    unsigned char rec[recordsize];
    // The pattern starts with 3, so a 0xEE still in the first byte means that nothing was copied
    // there.
    memset(rec, 0xEE, sizeof rec);
    EXPECT_EQ(loadrecord(path.c_str(), rec), c.result) << c.size;
    if (c.result == loadok) {
      EXPECT_EQ(std::vector<unsigned char>(rec, rec + recordsize), pattern(670));
    } else {
      EXPECT_EQ(rec[0], 0xEE) << "a refused file must not change the record";
    }
  }
}

TEST_F(Scratch, LoadReadsOnlyRegularFilesAndNeverWaits) {
  // Each is roll.ini in turn; a FIFO without a writer would block an open
  // that waited for one.
  struct {
    const char *what;
    // Returns 0 when the thing was made. The device is a link to /dev/zero, since making a device
    // node needs privileges.
    int (*make)(const std::string &path);
    int err;
  } cases[] = {
      {"missing", [](const std::string &) { return 0; }, ENOENT},
      {"directory", [](const std::string &p) { return mkdir(p.c_str(), 0755); }, EISDIR},
      {"fifo", [](const std::string &p) { return mkfifo(p.c_str(), 0644); }, EINVAL},
      {"device", [](const std::string &p) { return symlink("/dev/zero", p.c_str()); },
       EINVAL},
      {"dangling link", [](const std::string &p) { return symlink("gone", p.c_str()); },
       ENOENT},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(c.make(path), 0) << c.what;
    unsigned char rec[recordsize];
    errno = 0;
    EXPECT_EQ(loadrecord(path.c_str(), rec), loadunreadable) << c.what;
    EXPECT_EQ(errno, c.err) << c.what;
    // unlink takes the FIFO and the links themselves, not what they lead to. It fails on the
    // directory, which rmdir then removes; for the missing file both fail and nothing is lost.
    if (unlink(path.c_str()) != 0) {
      rmdir(path.c_str());
    }
  }
}

TEST_F(Scratch, LoadThroughSymbolicLinkStampsItsTarget) {
  put(pattern(670));
  ASSERT_EQ(rename(path.c_str(), (dir + "/real.ini").c_str()), 0);
  // The link's text is relative and so is resolved in the link's own folder, whatever the working
  // directory is.
  ASSERT_EQ(symlink("real.ini", path.c_str()), 0);
  unsigned char rec[recordsize];
  recordstamp stamp;
  ASSERT_EQ(loadrecord(path.c_str(), rec, &stamp), loadok);
  struct stat st;
  ASSERT_EQ(stat((dir + "/real.ini").c_str(), &st), 0);
  EXPECT_EQ(stamp.ino, st.st_ino);
  EXPECT_EQ(stamp.size, 670);
  EXPECT_EQ(filetarget(path.c_str()), filetarget((dir + "/real.ini").c_str()));
}

TEST_F(Scratch, SaveReplacesWholeFileAndKeepsPermissions) {
  put(pattern(670));
  // Neither 0600 nor the 0644 that a umask of 022 leaves a new file, so finding 0640 afterwards
  // shows that the mode came from the old file.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  unsigned char rec[recordsize];
  memset(rec, 0x42, sizeof rec);
  ASSERT_EQ(save(rec), saved);
  EXPECT_EQ(get(), std::vector<unsigned char>(recordsize, 0x42));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(files(), std::vector<std::string>{"roll.ini"}) << "no temporary left";
}

TEST_F(Scratch, SaveThroughSymbolicLinkReplacesItsTarget) {
  put(pattern(670));
  ASSERT_EQ(rename(path.c_str(), (dir + "/real.ini").c_str()), 0);
  ASSERT_EQ(symlink("real.ini", path.c_str()), 0);
  unsigned char rec[recordsize];
  memset(rec, 0x24, sizeof rec);
  ASSERT_EQ(save(rec), saved);
  struct stat st;
  // lstat looks at the link itself; stat would follow it and report a regular file either way.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // This reads through the link, so the new bytes must be in real.ini. The count of two then
  // leaves room for the link and its target only.
  EXPECT_EQ(get(), std::vector<unsigned char>(recordsize, 0x24));
  EXPECT_EQ(files().size(), 2u);
}

TEST_F(Scratch, FailedSaveLeavesNothingBehind) {
  unsigned char rec[recordsize] = {};
  std::string nowhere = dir + "/sub/roll.ini";  // its folder does not exist
  int sig;
  EXPECT_EQ(saverecord(nowhere.c_str(), rec, nullptr, &sig), savefailed);
  // The reason must survive the save's own cleaning up, because saveended turns errno into the
  // message.
  EXPECT_EQ(errno, ENOENT);

  // A directory in the way: the temporary is written, the rename fails.
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  EXPECT_EQ(save(rec), savefailed);
  rmdir(path.c_str());
  EXPECT_TRUE(files().empty());
}

// Any bytes, of any length, as a new file or over an old one of another
// length; a new file gets the mode the umask leaves.
TEST_F(Scratch, SaveFileWritesAnyBytes) {
  // A new file's 0666 without the bits of 027 is 0640, the mode expected below; later rounds keep
  // it from the file they replace.
  mode_t mask = umask(027);
  int sig = -1;
  // The order matters: the first size makes the file, and going from 100000 to 3 would show an old
  // tail left behind.
  for (size_t n : {size_t(0), size_t(1), size_t(100000), size_t(3)}) {
    std::vector<unsigned char> data = pattern(n);
    ASSERT_EQ(savefile(path.c_str(), data.data(), n, nullptr, &sig, nullptr), saved) << n;
    EXPECT_EQ(sig, 0);
    EXPECT_EQ(get(), data) << n;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
  // The umask belongs to the whole process, so it would carry over into later tests.
  umask(mask);
  EXPECT_EQ(files(), std::vector<std::string>{"roll.ini"}) << "no temporary left";
}

TEST_F(Scratch, SaveRefusesAFileChangedSinceItWasLoaded) {
  // What another program may have done to roll.ini between load and save.
  struct {
    const char *what;
    void (*change)(const std::string &path);
  } cases[] = {
      {"replaced",
       [](const std::string &p) {
         // A new inode with the same size, put in place by rename as another saving program would
         // do it.
         std::string other = p + ".other";
         FILE *f = fopen(other.c_str(), "wb");
         fwrite(std::string(670, 'r').data(), 1, 670, f);
         fclose(f);
         rename(other.c_str(), p.c_str());
       }},
      {"grown",
       [](const std::string &p) {
         FILE *f = fopen(p.c_str(), "ab");
         fputc('g', f);
         fclose(f);
       }},
      {"rewritten in place, same size",
       [](const std::string &p) {
         FILE *f = fopen(p.c_str(), "r+b");
         fputc('w', f);
         fclose(f);
         // The modification time is set to a fixed moment in 2001 and the access time left alone,
         // so the difference does not hang on how finely the clock ticks.
         struct timespec t[2] = {{0, UTIME_OMIT}, {1000000000, 5}};
         utimensat(AT_FDCWD, p.c_str(), t, 0);
       }},
      {"given a second name",
       [](const std::string &p) { link(p.c_str(), (p + ".link").c_str()); }},
      {"given a second name, and the name removed again",
       [](const std::string &p) {
         // The link count is back at 1 and size, inode and modification time are as loaded; only
         // the change time can give this away.
         link(p.c_str(), (p + ".link").c_str());
         unlink((p + ".link").c_str());
       }},
      {"rewritten in place, size and modification time set back",
       [](const std::string &p) {
         struct stat st;
         stat(p.c_str(), &st);
         FILE *f = fopen(p.c_str(), "r+b");
         fputc('w', f);
         fclose(f);
         // Setting the old times back moves the change time itself, which utimensat cannot set.
         struct timespec t[2] = {st.st_atim, st.st_mtim};
         utimensat(AT_FDCWD, p.c_str(), t, 0);
       }},
  };
  for (const auto &c : cases) {
    put(pattern(670));
    unsigned char rec[recordsize];
    recordstamp stamp;
    ASSERT_EQ(loadrecord(path.c_str(), rec, &stamp), loadok);
    c.change(path);
    // Taken after the change, as a refused save must keep the other program's bytes, not those
    // that were loaded.
    std::vector<unsigned char> theirs = get();
    memset(rec, 0x55, sizeof rec);
    EXPECT_EQ(save(rec, &stamp), savechanged) << c.what;
    EXPECT_EQ(get(), theirs) << c.what;
    // Only the case that keeps its second name has this file; in the others the unlink fails and
    // does no harm.
    unlink((path + ".link").c_str());
    EXPECT_EQ(files(), std::vector<std::string>{"roll.ini"}) << c.what;
  }
  // Unchanged, it saves.
  put(pattern(670));
  unsigned char rec[recordsize];
  recordstamp stamp;
  ASSERT_EQ(loadrecord(path.c_str(), rec, &stamp), loadok);
  memset(rec, 0x66, sizeof rec);
  EXPECT_EQ(save(rec, &stamp), saved);
  EXPECT_EQ(get(), std::vector<unsigned char>(recordsize, 0x66));
}

TEST_F(Scratch, StopSignalDuringSaveKeepsOldRecord) {
  // A SIGTERM already pending when the save starts stands for one that comes
  // while the new file is written; an ignored SIGHUP does not stop the save.
  sigset_t term, before;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigaddset(&term, SIGHUP);
  // Blocked, both signals stay pending when raised; otherwise SIGTERM would end the test run at
  // once.
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &term, &before), 0);
  struct sigaction ignore = {}, oldhup;
  ignore.sa_handler = SIG_IGN;
  // This has to come before the raise, since setting a signal to be ignored throws away one
  // already pending.
  ASSERT_EQ(sigaction(SIGHUP, &ignore, &oldhup), 0);
  unsigned char rec[recordsize];
  memset(rec, 0x77, sizeof rec);
  put(pattern(670));
  raise(SIGHUP);
  raise(SIGTERM);
  int sig = 0;
  EXPECT_EQ(saverecord(path.c_str(), rec, nullptr, &sig), savestopped);
  EXPECT_EQ(sig, SIGTERM);
  EXPECT_EQ(get(), pattern(670));
  EXPECT_EQ(files(), std::vector<std::string>{"roll.ini"});
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGTERM), 0) << "taken, not left to end the run";

  raise(SIGHUP);
  // With SIGTERM taken by the save before, only the ignored SIGHUP is pending, so this save must
  // go through and set sig back to 0.
  EXPECT_EQ(createrecord((dir + "/new.ini").c_str(), rec, &sig), saved);
  EXPECT_EQ(sig, 0);
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGHUP), 1) << "an ignored signal is left alone";
  sigset_t hup;
  sigemptyset(&hup);
  sigaddset(&hup, SIGHUP);
  const struct timespec now = {0, 0};
  // Takes the pending SIGHUP without waiting. It must be gone before the old handling and mask
  // return, or its default action would end the run.
  sigtimedwait(&hup, nullptr, &now);
  sigaction(SIGHUP, &oldhup, nullptr);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

TEST_F(Scratch, WhyNoSaveNamesHardLinks) {
  put(pattern(670));
  unsigned char rec[recordsize];
  recordstamp stamp;
  ASSERT_EQ(loadrecord(path.c_str(), rec, &stamp), loadok);
  EXPECT_EQ(whynosave(path.c_str(), "roll.ini", stamp), "");
  ASSERT_EQ(link(path.c_str(), (dir + "/other.ini").c_str()), 0);
  // Loaded again because whynosave takes the link count from the stamp, not from the disk; the
  // first stamp still says 1.
  ASSERT_EQ(loadrecord(path.c_str(), rec, &stamp), loadok);
  EXPECT_EQ(whynosave(path.c_str(), "roll.ini", stamp),
            "roll.ini has 2 hard links; saving replaces it, which would leave the "
            "others with the old record");
  EXPECT_EQ(files().size(), 2u) << "the check leaves nothing behind";
}

TEST_F(Scratch, CreateRefusesToReplace) {
  unsigned char rec[recordsize];
  memset(rec, 0x01, sizeof rec);
  int sig;
  ASSERT_EQ(createrecord(path.c_str(), rec, &sig), saved);
  EXPECT_EQ(get(), std::vector<unsigned char>(recordsize, 0x01));
  // Other bytes than the first record's, so that a file wrongly replaced would show.
  memset(rec, 0x02, sizeof rec);
  EXPECT_EQ(createrecord(path.c_str(), rec, &sig), savefailed);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(get(), std::vector<unsigned char>(recordsize, 0x01));
  EXPECT_EQ(files(), std::vector<std::string>{"roll.ini"});
}

}  // namespace
