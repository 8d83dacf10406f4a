// The latency test: its figures from known waits, and its run on the
// simulated PC's virtual clock with stalls of known length.
#include "latency.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console-script.h"
#include "dataout.h"
#include "freshpc.h"
#include "hardware.h"
#include "histogram.h"
#include "signals.h"
#include "simpc.h"
#include "testlog.h"
#include "timer.h"

namespace {

// Nearest-rank percentiles at the bins' resolution, the values outside the
// bins exact, those lost unknown.
TEST(Histogram, Percentiles) {
  histogram h;
  histogramsetup(h, 0, 1000, 10, 2);
  for (int64_t v : {5, 15, 15, 25, 999, -3, 5000, 7000}) {
    histogramadd(h, v);
  }
  EXPECT_EQ(h.count, 8u);
  EXPECT_EQ(h.min, -3);
  EXPECT_EQ(h.max, 7000);
  EXPECT_EQ(histogrampercentile(h, 125), -3);  // outside, kept
  EXPECT_EQ(histogrampercentile(h, 250), 0);   // 5, as its bin's lower edge
  EXPECT_EQ(histogrampercentile(h, 500), 10);
  EXPECT_EQ(histogrampercentile(h, 750), 990);
  EXPECT_EQ(histogrampercentile(h, 875), 5000);
  EXPECT_EQ(histogrampercentile(h, 1000), INT64_MAX);  // 7000 did not fit
  EXPECT_EQ(histogramcount(h, 10, 20), 2u);
  EXPECT_EQ(histogramcount(h, 0, 1000), 5u);
}

// The bands of the worst lateness and the exit status, at their edges.
TEST(Latency, Bands) {
  const struct {
    int64_t maxns;
    int band, status;
  } cases[] = {{0, 1, 0},     {19999, 1, 0},  {20000, 2, 0},  {49999, 2, 0},
               {50000, 3, 1}, {500000, 3, 1}, {500001, 4, 1}, {100000000, 4, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.maxns);
    EXPECT_EQ(latencyband(c.maxns), c.band);
    latencyresult r;
    latencysetup(r);
    latencyadd(r, 0, c.maxns, INT64_MIN, 0);
    EXPECT_EQ(latencystatus(r), c.status);
  }
  latencyresult none;
  latencysetup(none);
  EXPECT_EQ(latencystatus(none), 1) << "nothing measured";
}

hostinfo somehost() {
  return {"Some CPU", "6.1.0 #1 SMP PREEMPT_RT", true, "performance", "2,3", -1, 1000000};
}

// The summary of 1,000 waits of 1,000 ticks, five of them late: every figure
// (nearest rank, to the tenth of a microsecond below), the histogram's rows,
// the conditions, the verdict and the record's shares; and the CSV.
TEST(Latency, SummaryOfKnownWaits) {
  latencyresult r;
  latencysetup(r);
  r.timer = "timer 2";
  r.fifo = false;
  r.fifowhy = "not granted: sched_setscheduler: Operation not permitted";
  r.locked = true;
  const int64_t period = tickstons(1000);
  const int64_t late[] = {3210, 25000, 100456, 600000, 12000000};
  int64_t ended = 0, prevended = INT64_MIN;
  for (int i = 0; i < 1000; i++) {
    int64_t due = ended + period;
    ended = due + (i >= 995 ? late[i - 995] : 40);
    latencyadd(r, due, ended, prevended, period);
    prevended = ended;
  }
  r.ns = ended;
  recordtimes rec = {2000, 3000, 2386, 3580};
  const std::string bar995 = std::string(24, '#') + std::string(26, ' ');
  const std::string bar1 = "#" + std::string(49, ' ');
  EXPECT_EQ(
      latencysummary(r, 1000, &rec, somehost()),
      "Latency test: 0.8 s, 1000 waits of 1000 ticks (838.0 us) on timer 2\n"
      "\n"
      "                           min    median       p99     p99.9       max\n"
      "lateness (us)              0.0       0.0       0.0     600.0   12000.0\n"
      "interval error (us)        0.0       0.0       0.0   12000.0   12000.0\n"
      "\n"
      "Lateness in 1 us bins, those with waits in them (a # for one wait, 8 more for "
      "each tenfold):\n"
      "     0 us  " +
          bar995 +
          " 995\n"
          "     3 us  " +
          bar1 +
          " 1\n"
          "    25 us  " +
          bar1 +
          " 1\n"
          "           3 at 50 us or more\n"
          "\n"
          "Conditions:\n"
          "  scheduling      SCHED_OTHER (SCHED_FIFO not granted: sched_setscheduler: "
          "Operation not permitted)\n"
          "  memory          locked\n"
          "  CPU             Some CPU\n"
          "  kernel          6.1.0 #1 SMP PREEMPT_RT (PREEMPT_RT)\n"
          "  governor        performance\n"
          "  isolcpus        2,3\n"
          "  RT throttling   none\n"
          "\n"
          "Verdict: the worst lateness, 12000.0 us, is unusable (over 500 us).\n"
          "Against the record: that is 600.0 % of its carriage step time (2000 us) "
          "and 400.0 % of its roller step time (3000 us).\n");
  EXPECT_EQ(latencystatus(r), 1);
  std::string csv = latencycsv(r);
  const std::string head = "lateness_us,count\n0,995\n1,0\n2,0\n3,1\n";
  EXPECT_EQ(csv.substr(0, head.size()), head);
  EXPECT_NE(csv.find("\n25,1\n26,0\n"), std::string::npos);
  EXPECT_NE(csv.find("\n100,1\n"), std::string::npos);
  const std::string tail = "\n599,0\n600,1\n>=10000,1\n";
  EXPECT_EQ(csv.substr(csv.size() - tail.size()), tail);
}

// The figures are microseconds to a tenth, rounded down, below 0 too: one
// wait's lateness as every figure of its line (the percentiles are their
// 100 ns bin's lower edge, the smallest and largest exact) and the verdict.
TEST(Latency, FiguresRoundDown) {
  const struct {
    int64_t ns;
    const char *us;
  } cases[] = {{-150, "-0.2"},      {-100, "-0.1"},   {-101, "-0.2"}, {-1, "-0.1"},
               {0, "0.0"},          {99, "0.0"},      {150, "0.1"},   {100, "0.1"},
               {-123456, "-123.5"}, {123456, "123.4"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.ns);
    latencyresult r{};
    latencysetup(r);
    r.timer = "timer 2";
    latencyadd(r, 0, c.ns, INT64_MIN, 0);
    std::string out = latencysummary(r, 1000, nullptr, somehost());
    char line[160];
    std::snprintf(line, sizeof line, "\nlateness (us)        %9s %9s %9s %9s %9s\n", c.us,
                  c.us, c.us, c.us, c.us);
    EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_NE(
        out.find(std::string("\nVerdict: the worst lateness, ") + c.us + " us, is "),
        std::string::npos)
        << out;
  }
}

// The run on the virtual clock: one wait stalled by 2,000 ticks (about
// 1.7 ms) half a second in, on both timers. The stalled wait ends late by the
// stall less what was left of it (timer 2: from its count's load in the log;
// the clock timer: from its deadline, on the grid of the period from the
// first wait), every other one on time; 0 is the only data port write; timer
// 2 is used only where it is chosen and ends in mode 3 with its gate closed.
class LatencyLoop : public ::testing::Test {
 protected:
  void SetUp() override { freshpc(); }
  void TearDown() override {
    timeruse(timerpit);
    signalsforget();
  }
};

const int32_t period = 1193;
const int64_t stallat = 600000, stall = 2000;

TEST_F(LatencyLoop, AStalledWait) {
  for (timerkind timer : {timerpit, timerclock}) {
    SCOPED_TRACE(timer == timerpit ? "timer 2" : "clock");
    SetUp();
    timeruse(timer);
    sim.eventtick = stallat;
    sim.event = [] { sim.now += stall; };
    latencyresult r;
    latencysetup(r);
    latencyloop(period, 1, false, false, r);
    EXPECT_EQ(r.end, "");
    EXPECT_GE(r.ns, 1000000000);
    int64_t late;  // ticks: the stall less what was left of its wait
    if (timer == timerpit) {
      std::vector<timerwait> waits = waitsof(sim.log);
      size_t k = 0;
      while (k + 1 < waits.size() && waits[k + 1].loadtick < stallat) {
        k++;
      }
      late = stall - (waits[k].loadtick + period - stallat);
      EXPECT_EQ(r.cycles, waits.size());
      EXPECT_EQ(sim.mode, 3);
      EXPECT_EQ(sim.portb & (portbgate | portbspeaker), 0);
    } else {
      int64_t origin = 1;  // the tick after the coils-off write
      int64_t deadline = origin + ((stallat - origin) / period + 1) * period;
      late = stallat + stall - deadline;
      for (const simaccess &a : sim.log) {
        EXPECT_EQ(a.port, dataport) << "the clock timer touches no timer port";
      }
    }
    std::vector<portwrite> data;
    for (const portwrite &w : writesof(sim.log)) {
      if (w.port == dataport) {
        data.push_back(w);
      }
    }
    EXPECT_EQ(data, (std::vector<portwrite>{{dataport, 0}}));
    EXPECT_GE(r.lateness.max, tickstons(late));
    EXPECT_LE(r.lateness.max, tickstons(late + 2));
    EXPECT_EQ(histogramcount(r.lateness, -1000000, 1000), r.cycles - 1)
        << "the others less than a microsecond late";
    EXPECT_GE(r.cycles, 900u);
    EXPECT_EQ(latencyband(r.lateness.max), 4);
    EXPECT_EQ(latencystatus(r), 1);
  }
}

// A pause (Ctrl-Z, and fg a second later) half a second in, on both timers.
// The test for a key inside a wait carries it out: that wait is not counted,
// nor the interval across the pause, and the stopped second is left out of
// the run's length. So the run is the one without the pause but for the
// wait cut short: every wait on time, the same second measured, and
// nothing but 0 on the data port.
TEST_F(LatencyLoop, APause) {
  for (timerkind timer : {timerpit, timerclock}) {
    SCOPED_TRACE(timer == timerpit ? "timer 2" : "clock");
    SetUp();
    timeruse(timer);
    latencyresult plain;
    latencysetup(plain);
    latencyloop(period, 1, false, false, plain);
    SetUp();
    timeruse(timer);
    script.pausetick = stallat;
    script.pauseticks = timerhz;
    latencyresult r;
    latencysetup(r);
    latencyloop(period, 1, false, false, r);
    ASSERT_EQ(script.pauses.size(), 1u);
    EXPECT_EQ(r.end, "");
    EXPECT_GE(simticks(), 2 * timerhz) << "the run went on after the pause";
    EXPECT_GE(r.ns, 1000000000);
    EXPECT_LT(r.ns, 1000000000 + tickstons(2 * period));
    EXPECT_NEAR(static_cast<double>(r.cycles), static_cast<double>(plain.cycles - 1), 1);
    EXPECT_LT(plain.lateness.max, 1000) << "all on time";
    EXPECT_EQ(r.lateness.min, plain.lateness.min);
    EXPECT_EQ(r.lateness.max, plain.lateness.max);
    EXPECT_EQ(r.error.count, r.cycles - 2)
        << "no interval after the first wait and the pause";
    EXPECT_EQ(r.error.min, plain.error.min);
    EXPECT_EQ(r.error.max, plain.error.max);
    std::vector<portwrite> data;
    for (const portwrite &w : writesof(sim.log)) {
      if (w.port == dataport) {
        data.push_back(w);
      }
    }
    EXPECT_EQ(data, (std::vector<portwrite>{{dataport, 0}}));
    EXPECT_EQ(latencystatus(r), 0);
  }
}

// Ctrl-C and, on a terminal, a key end the run early, in the wait they come
// in; it still has its figures. Input that has ended is no key.
TEST_F(LatencyLoop, EndedEarly) {
  struct endcase {
    bool bykey;
    int signo;
    const char *end;
  };
  const endcase cases[] = {
      {false, SIGINT, "SIGINT (Ctrl-C)"}, {true, 0, "a key"}, {false, 0, ""}};
  for (const endcase &c : cases) {
    SCOPED_TRACE(c.end);
    SetUp();
    if (c.signo != 0) {
      script.signalno = c.signo;
      script.signaltick = 300000;
    } else {
      script.keys = {{300000, "k"}};
    }
    latencyresult r;
    latencysetup(r);
    latencyloop(period, 1, c.bykey, false, r);
    EXPECT_EQ(r.end, c.end);
    size_t full = static_cast<size_t>(timerhz / (period + 4));  // a wait is 4 ticks more
    size_t cut = static_cast<size_t>(300000 / (period + 4));
    EXPECT_NEAR(static_cast<double>(r.cycles), *c.end != '\0' ? cut : full, 2);
    EXPECT_EQ(sim.data, 0);
    EXPECT_EQ(sim.mode, 3);
  }
}

}  // namespace
