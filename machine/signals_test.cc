// The stop module's sleep with real signals and the real clock.
#include "signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <csignal>

namespace {

int64_t monotonicns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

int64_t slept(int64_t ns) {
  int64_t from = monotonicns();
  signalssleep(ns);
  return monotonicns() - from;
}

// The handlers installed for each test; the process as it was after it.
class SignalsSleep : public ::testing::Test {
 protected:
  void SetUp() override {
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    signalsinstall();
    signalsforget();
  }
  void TearDown() override {
    signalsforget();
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT,
                  SIGPIPE}) {
      signal(s, SIG_DFL);
    }
    sigprocmask(SIG_SETMASK, &mask, nullptr);
  }
  sigset_t mask;
};

const int64_t second = 1000000000;

// A stop or pause signal that came just before the sleep, its handler run
// already (the signals let in, as during the tests) or still pending (they
// are blocked, as while the step times are asked for), ends a sleep of ten
// seconds at once, not at its end. With none it sleeps its length.
TEST_F(SignalsSleep, ASignalJustBeforeEndsItAtOnce) {
  const struct {
    const char *what;
    int signo;
    bool blocked;
  } cases[] = {
      {"SIGTERM, its handler run", SIGTERM, false},
      {"SIGTERM, pending while blocked", SIGTERM, true},
      {"Ctrl-Z, its handler run", SIGTSTP, false},
      {"Ctrl-Z, pending while blocked", SIGTSTP, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    signalsforget();
    if (c.blocked) {
      signalsblock();
    } else {
      signalsunblock();
    }
    raise(c.signo);
    EXPECT_EQ(waitcut(), !c.blocked);
    EXPECT_LT(slept(10 * second), second);
    EXPECT_TRUE(waitcut()) << "the signal is seen after the sleep";
    EXPECT_EQ(stopcame(), c.signo == SIGTERM ? SIGTERM : 0);
  }
  signalsforget();
  signalsblock();
  EXPECT_GE(slept(second / 50), second / 50);
}

}  // namespace
