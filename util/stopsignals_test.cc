#include "stopsignals.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

// What the child's cleanups did, written to a pipe: a byte each.
int marks = -1;
void cleanone() {
  if (write(marks, "1", 1) < 0) {
    // The test sees it missing.
  }
}
void cleantwo() {
  if (write(marks, "2", 1) < 0) {
    // Likewise.
  }
}

// A child that catches the cleanups of catch, lets go of those of uncatch,
// ignores SIGTERM when told, then is sent SIGTERM (and, ignoring it, ends by
// SIGKILL): the signal that ended it and the cleanups' marks, in order.
struct ending {
  int signal;
  std::string marks;
};
ending endof(std::vector<void (*)()> catches, std::vector<void (*)()> uncatches,
             bool ignore) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    marks = fds[1];
    if (ignore) {
      signal(SIGTERM, SIG_IGN);
    }
    for (auto c : catches) {
      stopscatch(c);
    }
    for (auto c : uncatches) {
      stopsuncatch(c);
    }
    raise(SIGTERM);
    raise(SIGKILL);
    _exit(0);
  }
  close(fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  ending e{WIFSIGNALED(status) ? WTERMSIG(status) : 0, ""};
  char c;
  while (read(fds[0], &c, 1) == 1) {
    e.marks += c;
  }
  close(fds[0]);
  return e;
}

// A stop signal runs every cleanup caught, once, then ends the program by
// that signal; none let go of, and none where the signal is ignored.
TEST(StopSignals, CleanupsBeforeTheEnd) {
  const struct {
    const char *what;
    std::vector<void (*)()> catches, uncatches;
    bool ignore;
    int signal;
    const char *marks;
  } cases[] = {
      {"one", {cleanone}, {}, false, SIGTERM, "1"},
      {"two", {cleanone, cleantwo}, {}, false, SIGTERM, "12"},
      {"one caught twice", {cleanone, cleanone}, {}, false, SIGTERM, "1"},
      {"one let go of", {cleanone, cleantwo}, {cleanone}, false, SIGTERM, "2"},
      {"both let go of", {cleanone, cleantwo}, {cleantwo, cleanone}, false, SIGTERM, ""},
      {"ignored (nohup)", {cleanone}, {}, true, SIGKILL, ""},
  };
  for (const auto &c : cases) {
    ending e = endof(c.catches, c.uncatches, c.ignore);
    EXPECT_EQ(e.signal, c.signal) << c.what;
    EXPECT_EQ(e.marks, c.marks) << c.what;
  }
}

}  // namespace
