// The whole motor test on the simulated PC with the virtual clock, with the
// key presses scripted at chosen virtual times.
#include "sixtests.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "console-script.h"
#include "errormsg.h"
#include "freshpc.h"
#include "hardware.h"
#include "phase.h"
#include "signals.h"
#include "simpc.h"
#include "testlog.h"
#include "timer.h"

namespace {

const char transcript[] =
    "Stepper motor test program\n\n"
    "Enter carriage step time (usec)\n"
    "Enter roller step time (usec)\n"
    "\nIn the following tests, press any key to go to next test\n"
    "Full stepping carriage motor out\n"
    "Full stepping carriage motor in\n"
    "Half stepping carriage motor out\n"
    "Half stepping carriage motor in\n"
    "Full stepping roll motor\n"
    "Half stepping roll motor\n"
    "\nTests finished\n";

// The transcript up to and including its line that ends with last.
std::string transcriptthrough(const char *last) {
  std::string t = transcript;
  return t.substr(0, t.find(last) + std::string(last).size());
}

// Motor and phase change of tests 1 to 6.
const bool testroll[6] = {false, false, false, false, true, true};
const int teststep[6] = {2, -2, 1, -1, 2, 1};

class SequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    freshpc();
    carriagetime = 0;
    rollertime = 0;
  }

  // Splits the steps of the run by test: test k runs from the key read that
  // ended test k-1 (or the start of the tests) to the next read (or, in a
  // run cut short, the last data write, which switches the coils off).
  std::vector<std::vector<stepwait>> steps_by_test() {
    std::vector<int64_t> bounds = {script.testsstart};
    for (const scriptread &r : script.reads) {
      bounds.push_back(r.tick);
    }
    std::vector<stepwait> steps = stepsof(sim.log);
    if (script.reads.size() < 6) {
      bounds.push_back(steps.back().tick);
    }
    std::vector<std::vector<stepwait>> tests(bounds.size() - 1);
    for (const stepwait &s : steps) {
      for (size_t k = 0; k + 1 < bounds.size(); k++) {
        if (s.tick >= bounds[k] && s.tick < bounds[k + 1]) {
          tests[k].push_back(s);
        }
      }
    }
    return tests;
  }

  // Checks a complete run: the patterns of each test continue from the phase
  // the previous test on that motor left; each wait is as wanted; each test
  // stepped while no key was pending and ended at the first check after its
  // key came, after the wait in which it came. A wait of one tick has no
  // room for the check, which then runs once every lookeveryns: such a test
  // ends within that of its key.
  void checktests(const std::vector<int64_t> &waits) {
    std::vector<std::vector<stepwait>> tests = steps_by_test();
    ASSERT_EQ(tests.size(), 6u);
    int phase[2] = {0, 0};
    int64_t base = script.testsstart;
    size_t key = 0, ch = 0;
    for (int k = 0; k < 6; k++) {
      SCOPED_TRACE("test " + std::to_string(k + 1));
      int64_t due = ch > 0 ? base : base + script.keys.at(key).after;
      const int64_t late = waits[k] > 1 ? 0 : nstoticks(lookeveryns);
      const std::vector<stepwait> &t = tests[k];
      for (const stepwait &s : t) {
        int &p = phase[testroll[k]];
        p = (p + teststep[k]) & 7;
        EXPECT_EQ(s.value, testroll[k] ? phasetable[p] << 4 : phasetable[p]);
        EXPECT_EQ(s.waitticks, waits[k]);
        EXPECT_LT(s.tick, due + late);
      }
      if (!t.empty() && late > 0) {
        EXPECT_GE(t.back().tick + late, due) << "stepped on after the key";
      } else if (!t.empty()) {
        EXPECT_LE(due, t.back().lastdone + sim.accessticks);
        if (waits[k] >= 100) {
          EXPECT_GE(due, t.back().firstload) << "the key came during the last wait";
        }
      } else {
        EXPECT_EQ(due, base) << "a test with no step had its key already pending";
      }
      if (k < 5) {
        base = script.reads.at(k).tick;
        if (++ch == script.keys[key].chars.size()) {
          key++;
          ch = 0;
        }
      }
    }
  }

  // The run starts with timer2on, then the holding pattern 12; it ends with
  // the coils off, then the timer back to square-wave mode with gate and
  // speaker off.
  void checkstartandend() {
    std::vector<portwrite> w = writesof(sim.log);
    ASSERT_GE(w.size(), 5u);
    EXPECT_EQ(w[0].port, portb);
    EXPECT_EQ(w[0].value & (portbgate | portbspeaker), portbgate);
    EXPECT_EQ(w[1], (portwrite{dataport, 12}));
    std::vector<portwrite> end(w.end() - 3, w.end());
    end[2].value &= portbgate | portbspeaker;
    EXPECT_EQ(end, (std::vector<portwrite>{
                       {dataport, 0}, {timercmdport, timer2square}, {portb, 0}}));
    EXPECT_EQ(sim.data, 0);
    EXPECT_EQ(sim.mode, 3);
    EXPECT_EQ(sim.portb & (portbgate | portbspeaker), 0);
    EXPECT_FALSE(sim.irqoff);
    EXPECT_FALSE(script.testmode) << "terminal restored";
  }
};

// One key for each test given a wait, each 2.5 of those waits after the
// previous key was read; after the last of them input has ended.
std::vector<scriptkey> keysafter(const std::vector<int64_t> &waits) {
  std::vector<scriptkey> keys;
  for (size_t k = 0; k < waits.size(); k++) {
    keys.push_back({waits[k] * 5 / 2 + 3, std::string(1, static_cast<char>('a' + k))});
  }
  return keys;
}

struct runcase {
  const char *input;
  int32_t carriage, roller;
  std::vector<int64_t> waits;  // after each step of tests 1 to 6
};

const runcase runcases[] = {
    {"1000\n3001\n", 1000, 3001, {1000, 1000, 500, 500, 3001, 1500}},
    // A step time of 1 halves to 0, which waits 65,536 ticks.
    {"1\n1\n", 1, 1, {1, 1, 65536, 65536, 1, 65536}},
    {" -3\n\n0\n", -3, 0, {65533, 65533, 65535, 65535, 65536, 65536}},
    {"70000 -131073\n", 70000, -131073, {69999, 69999, 35000, 35000, 65535, 65536}},
};

TEST_F(SequenceTest, WholeRun) {
  for (const runcase &c : runcases) {
    SCOPED_TRACE(c.input);
    SetUp();
    script.input = c.input;
    script.keys = keysafter(c.waits);
    EXPECT_EQ(steptestrun(), 0);
    EXPECT_EQ(script.output, transcript);
    EXPECT_EQ(carriagetime, c.carriage);
    EXPECT_EQ(rollertime, c.roller);
    checkstartandend();
    checktests(c.waits);
    // One character read after each test, test 6's too.
    ASSERT_EQ(script.reads.size(), 6u);
    for (int k = 0; k < 6; k++) {
      EXPECT_EQ(script.reads[k].c, 'a' + k);
    }
    EXPECT_EQ(script.keynext, 6u);
  }
}

// A key that delivers two characters ends test 1 and, since only one is read
// after it, test 2 before its first step; test 3 goes on from the phase test
// 1 left.
// The test for a key runs during the waits and takes time: a key that
// comes during a step's wait ends the test after that step, before the
// next, unless it comes after the wait's last test for a key (one that would
// not end before the wait does), in its last moment: then after the next
// step. Here a step time of 1,000 ticks and a test for a key of 300 ticks:
// tests at 0, 300 and 600 ticks into each wait, none after 900.
TEST_F(SequenceTest, KeyDuringAStep) {
  auto run = [this](int64_t after) {
    SetUp();
    script.input = "1000\n1000\n";
    script.keytestticks = 300;
    script.keys = {{after, "a"}};
    steptestrun();
  };
  run(100000);
  std::vector<timerwait> waits = waitsof(sim.log);
  ASSERT_GE(waits.size(), 20u);
  const int64_t fifth = waits[4].loadtick - script.testsstart;  // step 5's wait
  struct keycase {
    int64_t offset;  // of the key in step 5's wait
    size_t steps;    // of test 1
  };
  const keycase cases[] = {{1, 5}, {300, 5}, {600, 5}, {700, 6}, {999, 6}, {1001, 6}};
  for (const keycase &c : cases) {
    SCOPED_TRACE(c.offset);
    run(fifth + c.offset);
    std::vector<std::vector<stepwait>> tests = steps_by_test();
    ASSERT_EQ(tests.size(), 6u);
    EXPECT_EQ(tests[0].size(), c.steps);
    // The steps kept their length: the tests for a key were inside the waits.
    for (const timerwait &w : waitsof(sim.log)) {
      EXPECT_EQ(w.ticks(), w.ticks() < 1000 ? 500 : 1000);
    }
  }
}

// Step times given from a record: the line that says the answers are its
// microseconds in ticks before the questions, each printed at its question
// as if typed, nothing read for them, the tests as usual with those times.
TEST_F(SequenceTest, TimesFromARecord) {
  script.input = "999\n999\n";  // not read
  script.keys = keysafter({2386, 2386, 1193, 1193, 3580, 1790});
  recordtimes given = {2000, 3000, 2386, 3580};
  EXPECT_EQ(steptestrun(&given), 0);
  std::string want = transcript;
  want.insert(want.find("Enter carriage"),
              "The answers shown are timer ticks converted from the record's "
              "microseconds: 2386 ticks = 2000 us, the record's carriage step time; 3580 "
              "ticks = 3000 us, its roller step time.\n");
  want.insert(want.find("Enter roller"), "2386\n");
  want.insert(want.find("\nIn the following"), "3580\n");
  EXPECT_EQ(script.output, want);
  EXPECT_EQ(carriagetime, 2386);
  EXPECT_EQ(rollertime, 3580);
  EXPECT_EQ(script.inputpos, 0u);
  checkstartandend();
  checktests({2386, 2386, 1193, 1193, 3580, 1790});
}

TEST_F(SequenceTest, TwoCharacterKey) {
  script.input = "1000\n2000\n";
  script.keys = {{2503, "\x1b["}, {1253, "c"}, {0, "d"}, {5003, "e"}, {2503, "f"}};
  EXPECT_EQ(steptestrun(), 0);
  EXPECT_EQ(script.output, transcript);
  checkstartandend();
  std::vector<std::vector<stepwait>> tests = steps_by_test();
  ASSERT_EQ(tests.size(), 6u);
  EXPECT_EQ(tests[0].size(), 3u);
  EXPECT_TRUE(tests[1].empty());
  ASSERT_EQ(tests[2].size(), 3u);
  EXPECT_EQ(tests[2][0].value, phasetable[7]);  // test 1 left phase 6
  EXPECT_TRUE(tests[3].empty());                // "d" was waiting already
  EXPECT_EQ(tests[4].size(), 3u);
  ASSERT_EQ(script.reads.size(), 6u);
  std::string read;
  for (const scriptread &r : script.reads) {
    read += static_cast<char>(r.c);
  }
  EXPECT_EQ(read, "\x1b[cdef");
}

// A stop signal during a test: the test ends after the wait in progress,
// the coils go off, the timer back to square-wave mode, status 128 + signal.
TEST_F(SequenceTest, SignalDuringTest) {
  script.input = "1000\n2000\n";
  script.keys = keysafter({1000, 1000, 500, 500, 2000, 1000});
  script.signalno = SIGINT;
  script.signaltick = 6500;  // in test 3
  EXPECT_EQ(steptestrun(), 128 + SIGINT);
  EXPECT_EQ(script.output, transcriptthrough("Half stepping carriage motor out\n"));
  checkstartandend();
  EXPECT_EQ(script.reads.size(), 2u);
  std::vector<stepwait> steps = stepsof(sim.log);
  ASSERT_GE(steps.size(), 3u);
  // The signal is seen by the test for a key during the wait, which it cuts
  // short: the coils go off at once.
  const stepwait &last = steps[steps.size() - 2];  // before the coils off
  EXPECT_LT(last.tick, script.signaltick);
  EXPECT_EQ(last.lastdone, -1) << "the last wait ended early";
  EXPECT_GE(steps.back().tick, script.signaltick);
  EXPECT_LE(steps.back().tick, script.signaltick + 5);
}

// A stop signal while the questions are read: the holding pattern is on the
// port; it goes off, and the questions end there.
TEST_F(SequenceTest, SignalDuringQuestions) {
  script.input = "1000\n2000\n";
  script.signalno = SIGTERM;
  script.signaltick = 0;
  EXPECT_EQ(steptestrun(), 128 + SIGTERM);
  EXPECT_EQ(script.output,
            "Stepper motor test program\n\nEnter carriage step time (usec)\n");
  checkstartandend();
  EXPECT_EQ(writesof(sim.log).size(), 5u);
  EXPECT_EQ(script.testsstart, -1);
  EXPECT_EQ(carriagetime, 0);
}

// Timer 2 whose clock stops during test 2: the wait gives up after a second,
// and the test ends through the same path as a stop (coils off, timer back
// to square-wave mode, terminal restored), with a message and status 1.
TEST_F(SequenceTest, DeadTimerEndsTheTest) {
  script.input = "1000\n2000\n";
  script.keys = {{2503, "a"}, {100000000, "b"}};
  sim.eventtick = 5000;  // in test 2
  sim.event = [] { sim.timerstopped = true; };
  testing::internal::CaptureStderr();
  EXPECT_EQ(steptestrun(), 1);
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      "steptest: timer 2 does not run on this PC (a wait of at most 65536 ticks did "
      "not end within a second); use --timer clock\n");
  EXPECT_TRUE(timer2isdead());
  checkstartandend();
  EXPECT_EQ(script.output, transcriptthrough("Full stepping carriage motor in\n"));
  std::vector<stepwait> steps = stepsof(sim.log);
  ASSERT_GE(steps.size(), 2u);
  EXPECT_NEAR(steps.back().tick, 5000 + timerhz, 1000 + 2 * timer2pollsperclock);
}

// A stop signal in the middle of a long wait ends it at once on either
// timer; the coils go off at the next access.
TEST_F(SequenceTest, StopDuringLongWait) {
  for (timerkind timer : {timerpit, timerclock}) {
    SCOPED_TRACE(timer == timerpit ? "timer 2" : "clock");
    SetUp();
    timeruse(timer);
    timerrestart();
    script.input = "2147483647\n1\n";
    script.keys = {{100000000, "a"}};
    sim.eventtick = 3000000;
    sim.event = [] { signalsnote(SIGINT); };
    EXPECT_EQ(steptestrun(), 128 + SIGINT);
    std::vector<stepwait> steps = stepsof(sim.log);
    ASSERT_EQ(steps.size(), 3u);  // the hold, one step, the coils off
    EXPECT_EQ(steps[1].value, 6);
    EXPECT_EQ(steps[2].value, 0);
    EXPECT_GE(steps[2].tick, 3000000);
    EXPECT_LE(steps[2].tick, 3000000 + 5);
    EXPECT_EQ(sim.data, 0);
    EXPECT_FALSE(script.testmode);
    if (timer == timerclock) {
      EXPECT_EQ(writesof(sim.log).size(), 3u) << "no timer 2 or port B access";
    } else {
      checkstartandend();
    }
  }
  timeruse(timerpit);
}

// A pause (Ctrl-Z, then fg) during a test: the coils go off, then the
// pattern of the last step comes back, and the test goes on from that phase.
// In test 5 the pattern is the roll motor's, after the carriage tests.
TEST_F(SequenceTest, PauseDuringTest) {
  struct pausecase {
    int64_t tick;
    size_t test;  // 1 to 6, where the pause falls
  };
  const pausecase cases[] = {{6500, 3}, {10000, 5}};
  for (const pausecase &c : cases) {
    SCOPED_TRACE("test " + std::to_string(c.test));
    SetUp();
    script.input = "1000\n2000\n";
    std::vector<int64_t> waits = {1000, 1000, 500, 500, 2000, 1000};
    script.keys = keysafter(waits);
    script.pausetick = c.tick;
    EXPECT_EQ(steptestrun(), 0);
    EXPECT_EQ(script.output, transcript);
    checkstartandend();
    ASSERT_EQ(script.pauses.size(), 1u);
    size_t test = 1;
    while (test <= script.reads.size() &&
           script.reads[test - 1].tick < script.pauses[0]) {
      test++;
    }
    ASSERT_EQ(test, c.test);
    // The writes around the pause: a step's pattern, 0, the same pattern,
    // then the next step of that test.
    std::vector<stepwait> steps = stepsof(sim.log);
    size_t k = 1;
    while (k + 1 < steps.size() && steps[k].tick < script.pauses[0]) {
      k++;
    }
    ASSERT_LT(k + 2, steps.size());
    EXPECT_EQ(steps[k].value, 0);
    EXPECT_EQ(steps[k].waitticks, 0) << "no wait while paused";
    EXPECT_EQ(steps[k + 1].value, steps[k - 1].value);
    EXPECT_EQ(steps[k + 1].waitticks, 0) << "the next step follows at once";
    bool roll = testroll[c.test - 1];
    int shift = roll ? 4 : 0;
    int phase = 0;
    while ((phasetable[phase] << shift) != steps[k - 1].value) {
      ASSERT_LT(++phase, 8);
    }
    EXPECT_EQ(steps[k + 2].value,
              phasetable[(phase + teststep[c.test - 1]) & 7] << shift);
    // Without the pause's two writes the run is one of six tests as usual.
    std::vector<simaccess> log;
    for (const simaccess &a : sim.log) {
      if (a.read || a.port != dataport ||
          (a.tick != steps[k].tick && a.tick != steps[k + 1].tick)) {
        log.push_back(a);
      }
    }
    sim.log = log;
    checktests(waits);
  }
}

// A write to standard output that fails ends the run at once with status
// 1: before the first question, at the first test (no step) or at the last
// line (after all tests), the coils off and the timer back each time.
TEST_F(SequenceTest, OutputLost) {
  struct lostcase {
    int failwrite;
    std::string output;
    size_t datawrites;  // 12 first, 0 last
  };
  const lostcase cases[] = {
      {1, "Stepper motor test program\n\n", 2},
      {4, transcriptthrough("go to next test\n"), 2},
      {10, "", 0},
  };
  for (const lostcase &c : cases) {
    SCOPED_TRACE(c.failwrite);
    SetUp();
    script.input = "1000\n2000\n";
    script.keys = keysafter({1000, 1000, 500, 500, 2000, 1000});
    script.failwrite = c.failwrite;
    EXPECT_EQ(steptestrun(), 1);
    checkstartandend();
    size_t data = 0;
    for (const portwrite &w : writesof(sim.log)) {
      data += w.port == dataport;
    }
    if (c.datawrites > 0) {
      EXPECT_EQ(script.output, c.output);
      EXPECT_EQ(data, c.datawrites);
    } else {
      EXPECT_EQ(script.output + "\nTests finished\n", transcript);
      checktests({1000, 1000, 500, 500, 2000, 1000});
    }
  }
}

}  // namespace
