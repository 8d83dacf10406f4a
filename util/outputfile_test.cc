#include "outputfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

struct Output : testing::Test {
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/outputfile_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    for (const std::string &f : names()) {
      std::string p = dir + "/" + f;
      if (unlink(p.c_str()) != 0) {
        rmdir(p.c_str());
      }
    }
    rmdir(dir.c_str());
  }
  std::string at(const char *name) { return dir + "/" + name; }
  // Whether the folder's file system makes unnamed files; where it does
  // not, an output is written under a temporary name beside its own.
  bool unnamed() {
    int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd >= 0) {
      close(fd);
    }
    return fd >= 0;
  }
  std::set<std::string> names() {
    std::set<std::string> out;
    DIR *d = opendir(dir.c_str());
    while (struct dirent *e = d != nullptr ? readdir(d) : nullptr) {
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
        out.insert(e->d_name);
      }
    }
    if (d != nullptr) {
      closedir(d);
    }
    return out;
  }
  void put(const char *name, const char *text) {
    FILE *f = fopen(at(name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(text, f);
    fclose(f);
  }
  std::string get(const char *name) {
    std::string s;
    FILE *f = fopen(at(name).c_str(), "r");
    for (int c; f != nullptr && (c = getc(f)) != EOF;) {
      s += char(c);
    }
    if (f != nullptr) {
      fclose(f);
    }
    return s;
  }
};

// A new name and an old file: nothing under the name until the commit, the
// old file whole until then, its mode kept; no other name ever in the folder.
TEST_F(Output, NamedOnlyWhenWhole) {
  put("old.svg", "old");
  ASSERT_EQ(chmod(at("old.svg").c_str(), 0640), 0);
  for (const char *name : {"new.svg", "old.svg"}) {
    std::set<std::string> before = names();
    outputfile out;
    std::string why;
    ASSERT_TRUE(outputopen(&out, at(name).c_str(), 0, &why)) << why;
    fputs("new ", out.stream);
    fflush(out.stream);
    std::set<std::string> now = names();
    if (!unnamed()) {
      EXPECT_EQ(now.size(), before.size() + 1);
      for (const std::string &n : now) {
        if (before.count(n) == 0) {
          EXPECT_EQ(n.substr(0, strlen(name) + 1), std::string(name) + ".");
          now.erase(n);
          break;
        }
      }
    }
    EXPECT_EQ(now, before);
    EXPECT_EQ(get("old.svg"), "old");
    fputs("picture", out.stream);
    ASSERT_TRUE(outputcommit(&out, &why)) << why;
    EXPECT_EQ(get(name), "new picture");
    outputdrop(&out);  // after the commit: nothing
    EXPECT_EQ(get(name), "new picture");
  }
  struct stat st;
  ASSERT_EQ(stat(at("old.svg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(names(), (std::set<std::string>{"new.svg", "old.svg"}));
}

// Given up: the old file as it was, the new name never made.
TEST_F(Output, DroppedLeavesNothing) {
  put("old.svg", "old");
  for (const char *name : {"new.svg", "old.svg"}) {
    outputfile out;
    std::string why;
    ASSERT_TRUE(outputopen(&out, at(name).c_str(), 0, &why)) << why;
    fputs("half", out.stream);
    outputdrop(&out);
    outputdrop(&out);
  }
  EXPECT_EQ(get("old.svg"), "old");
  EXPECT_EQ(names(), std::set<std::string>{"old.svg"});
}

// A symbolic link stays one: the file it points to is replaced.
TEST_F(Output, ThroughASymbolicLink) {
  put("real.svg", "old");
  ASSERT_EQ(symlink("real.svg", at("link.svg").c_str()), 0);
  outputfile out;
  std::string why;
  ASSERT_TRUE(outputopen(&out, at("link.svg").c_str(), 0, &why)) << why;
  fputs("new", out.stream);
  ASSERT_TRUE(outputcommit(&out, &why)) << why;
  struct stat st;
  ASSERT_EQ(lstat(at("link.svg").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(get("real.svg"), "new");
}

// A live output is the file itself from the open on: emptied once it is
// known to be a regular file, read while it is written, kept as it is when
// given up.
TEST_F(Output, Live) {
  put("run.vcd", "an old dump");
  outputfile out;
  std::string why;
  ASSERT_TRUE(outputopen(&out, at("run.vcd").c_str(), outputlive, &why)) << why;
  EXPECT_EQ(get("run.vcd"), "");
  fputs("so far", out.stream);
  fflush(out.stream);
  EXPECT_EQ(get("run.vcd"), "so far");
  outputdrop(&out);
  EXPECT_EQ(get("run.vcd"), "so far");
  ASSERT_TRUE(outputopen(&out, at("new.vcd").c_str(), outputlive, &why)) << why;
  fputs("whole", out.stream);
  ASSERT_TRUE(outputcommit(&out, &why)) << why;
  EXPECT_EQ(get("new.vcd"), "whole");
  EXPECT_EQ(names(), (std::set<std::string>{"new.vcd", "run.vcd"}));
  ASSERT_EQ(mkfifo(at("fifo").c_str(), 0644), 0);
  EXPECT_FALSE(outputopen(&out, at("fifo").c_str(), outputlive, &why));
  EXPECT_EQ(why, "a FIFO, not a regular file");
}

// What is not a regular file or a new name is refused, named, and left as
// it was; so is the file standard output goes to.
TEST_F(Output, RefusedNames) {
  ASSERT_EQ(mkdir(at("folder").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(at("fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("missing", at("dangling").c_str()), 0);
  ASSERT_EQ(symlink("loop", at("loop").c_str()), 0);
  put("file", "x");
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  struct sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  std::string sockpath = at("socket");
  ASSERT_LT(sockpath.size(), sizeof addr.sun_path);
  strcpy(addr.sun_path, sockpath.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr), 0);
  std::set<std::string> before = names();
  const struct {
    std::string name;
    int flags;
    const char *why;
  } cases[] = {
      {at("folder"), 0, "Is a directory"},
      {at("fifo"), 0, "a FIFO, not a regular file"},
      {at("socket"), 0, "a socket, not a regular file"},
      {"/dev/null", 0, "a character device, not a regular file"},
      {at("dangling"), 0, "a symbolic link to a missing file"},
      {at("loop"), 0, "Too many levels of symbolic links"},
      {at("nofolder/out.svg"), 0, "No such file or directory"},
      {at("file/out.svg"), 0, "Not a directory"},
      {"-", 0, "standard output is not for this output"},
  };
  for (const auto &c : cases) {
    outputfile out;
    std::string why;
    EXPECT_EQ(outputcheck(c.name.c_str(), c.flags), c.why) << c.name;
    EXPECT_FALSE(outputopen(&out, c.name.c_str(), c.flags, &why)) << c.name;
    EXPECT_EQ(why, c.why) << c.name;
    EXPECT_EQ(out.stream, nullptr);
  }
  EXPECT_EQ(names(), before);
  struct stat st;
  ASSERT_EQ(lstat(at("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(get("file"), "x");
  close(sock);

  // Standard output on a regular file: its name, or another for it, is
  // refused (replacing it would lose what goes to standard output).
  fflush(stdout);
  int saved = dup(1);
  int fd = open(at("out.txt").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(dup2(fd, 1), 1);
  close(fd);
  std::string why = outputcheck("/dev/stdout", 0);
  std::string also = outputcheck(at("out.txt").c_str(), 0);
  dup2(saved, 1);
  close(saved);
  EXPECT_EQ(why, "the file standard output goes to");
  EXPECT_EQ(also, "the file standard output goes to");
}

// "-" where it is allowed: standard output, flushed at the commit; a binary
// output not on a terminal.
TEST_F(Output, StandardOutput) {
  fflush(stdout);
  int saved = dup(1);
  int fd = open(at("out.txt").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(dup2(fd, 1), 1);
  close(fd);
  outputfile out;
  std::string why;
  bool opened = outputopen(&out, "-", outputmaystdout | outputbinary, &why);
  if (opened) {
    fputs("to standard output", out.stream);
  }
  bool committed = opened && outputcommit(&out, &why);
  dup2(saved, 1);
  close(saved);
  ASSERT_TRUE(committed) << why;
  EXPECT_EQ(get("out.txt"), "to standard output");

  int pty = posix_openpt(O_RDWR | O_NOCTTY);
  if (pty < 0 || grantpt(pty) != 0 || unlockpt(pty) != 0) {
    GTEST_SKIP() << "no pseudo-terminal";
  }
  int tty = open(ptsname(pty), O_RDWR | O_NOCTTY);
  ASSERT_GE(tty, 0);
  fflush(stdout);
  saved = dup(1);
  dup2(tty, 1);
  std::string binary = outputcheck("-", outputmaystdout | outputbinary);
  std::string text = outputcheck("-", outputmaystdout);
  dup2(saved, 1);
  close(saved);
  close(tty);
  close(pty);
  EXPECT_EQ(binary, "standard output is a terminal");
  EXPECT_EQ(text, "");
}

}  // namespace
