// The latency test: its figures from known waits, and its run on the
// simulated PC's virtual clock with stalls of known length.
#include "latency.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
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
      latencysummary(r, 1000, &rec, somehost(), "roll.ini"),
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
          "Verdict: the worst lateness, 12000.0 us, is 1200.0 % of the record's "
          "shortest wait, 1000.0 us (half its carriage step time, 2000 us): unusable: no "
          "step time a machine can use (20 ms or less) keeps it under 10 %.\n"
          "The worst stall came 0.8 s into the run: a wait that ended 12.0 ms late. Find "
          "its cause (a driver, a power-saving state, another program) and test again, "
          "or step the motors from another PC.\n"
          "Provisional: in 0.8 s the stalls that come once a minute or less often are "
          "not "
          "yet seen; run the test for 300 s or more (--latency 300) under the load the "
          "PC "
          "will have.\n");
  EXPECT_EQ(latencystatus(r), 1);
  EXPECT_EQ(latencystatus(r, &rec), 1);
  // Without the record the band is the verdict, the stall named the same way.
  std::string plain = latencysummary(r, 1000, nullptr, somehost());
  EXPECT_EQ(
      plain.substr(plain.find("\nVerdict: "),
                   plain.find("Provisional: ") - plain.find("\nVerdict: ")),
      "\nVerdict: the worst lateness, 12000.0 us, is unusable (over 500 us).\n"
      "The worst stall came 0.8 s into the run: a wait that ended 12.0 ms late. Find "
      "its cause (a driver, a power-saving state, another program) and test again, "
      "or step the motors from another PC.\n");
  std::string csv = latencycsv(r);
  const std::string head = "lateness_us,count\n0,995\n1,0\n2,0\n3,1\n";
  EXPECT_EQ(csv.substr(0, head.size()), head);
  EXPECT_NE(csv.find("\n25,1\n26,0\n"), std::string::npos);
  EXPECT_NE(csv.find("\n100,1\n"), std::string::npos);
  const std::string tail = "\n599,0\n600,1\n>=10000,1\n";
  EXPECT_EQ(csv.substr(csv.size() - tail.size()), tail);
}

// The verdict for a record at its edges: the worst lateness against the
// record's shortest wait, half the shorter step time (2000 us: 1 ms; 2001
// us: 1000.5 us), under 10 % fit, 10 to 25 % marginal, over 25 % not fit;
// and the shortest step time this PC keeps, whole microseconds above twenty
// times the worst lateness. That step time is fit, one microsecond less
// is not. From 1 ms on no step time a machine can use (20 ms or less) is
// fit: unusable, whatever the record's step times.
TEST(Latency, RecordVerdictEdges) {
  const recordtimes example = {2000, 3000, 2386, 3580}, odd = {2001, 2001, 2388, 2388},
                    roller = {5000, 1000, 5966, 1193};
  const struct {
    int64_t maxns;
    const recordtimes *rec;
    int fit;
    int64_t shortest;  // us
  } cases[] = {
      {0, &example, 1, 1},          {49, &example, 1, 1},
      {50, &example, 1, 2},         {99999, &example, 1, 2000},
      {100000, &example, 2, 2001},  {250000, &example, 2, 5001},
      {250001, &example, 3, 5001},  {100049, &odd, 1, 2001},
      {100050, &odd, 2, 2002},      {250125, &odd, 2, 5003},
      {250126, &odd, 3, 5003},      {49999, &roller, 1, 1000},
      {50000, &roller, 2, 1001},    {-500, &example, 1, 1},
      {999999, &example, 3, 20000}, {1000000, &example, 4, 20001},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.maxns);
    EXPECT_EQ(latencyfit(c.maxns, *c.rec), c.fit);
    EXPECT_EQ(latencyshortest(c.maxns), c.shortest);
    int32_t t = static_cast<int32_t>(c.shortest);
    if (c.fit == 4) {
      EXPECT_EQ(latencyfit(c.maxns, {1000000000, 1000000000, 0, 0}), 4);
      continue;
    }
    EXPECT_EQ(latencyfit(c.maxns, {t, t, 0, 0}), 1);
    if (t > 1) {
      EXPECT_NE(latencyfit(c.maxns, {t - 1, t - 1, 0, 0}), 1);
    }
  }
}

// The record's lines in the summary, its verdict the run's one (no band
// line): which step time is the shortest, the command only for the step
// times shorter than the one this PC keeps (the file name quoted for the
// shell where it needs it), none when both are long enough (one of them
// just that long), and a worst lateness no usable step time keeps (the
// stall named, no command); the provisional line below a minute only; the
// status of the record's verdict, with a record, whatever the band.
TEST(Latency, RecordLines) {
  const struct {
    int64_t maxns, ns;
    recordtimes rec;
    const char *name;
    const char *lines;
    int status, recstatus;
  } cases[] = {
      {30000,
       60000000000,
       {3000, 3000, 3580, 3580},
       "roll.ini",
       "Verdict: the worst lateness, 30.0 us, is 2.0 % of the record's shortest wait, "
       "1500.0 us (half its carriage and roller step times, 3000 us): fit for this "
       "record.\n"
       "The shortest step time this PC keeps under 10 %: 601 us (its half-step wait, "
       "300.5 us, over ten times the worst lateness).\n",
       0,
       0},
      {30000,
       60000000000,
       {601, 700, 717, 835},
       "roll.ini",
       "Verdict: the worst lateness, 30.0 us, is 9.9 % of the record's shortest wait, "
       "300.5 us (half its carriage step time, 601 us): fit for this record.\n"
       "The shortest step time this PC keeps under 10 %: 601 us (its half-step wait, "
       "300.5 us, over ten times the worst lateness).\n",
       0,
       0},
      {30000,
       59999999999,
       {5000, 500, 5966, 597},
       "my roll.ini",
       "Verdict: the worst lateness, 30.0 us, is 12.0 % of the record's shortest wait, "
       "250.0 us (half its roller step time, 500 us): marginal: expect a rough motor at "
       "this step time.\n"
       "The shortest step time this PC keeps under 10 %: 601 us (its half-step wait, "
       "300.5 us, over ten times the worst lateness).\n"
       "To store it where the record's are shorter: rollini set 'my roll.ini' "
       "rollersteptime=601\n"
       "Provisional: in 59.9 s the stalls that come once a minute or less often are not "
       "yet seen; run the test for 300 s or more (--latency 300) under the load the PC "
       "will have.\n",
       0,
       1},
      {60000000000,
       300000000000,
       {2000, 3000, 2386, 3580},
       "-x/it's.ini",
       "Verdict: the worst lateness, 60000000.0 us, is 6000000.0 % of the record's "
       "shortest wait, 1000.0 us (half its carriage step time, 2000 us): unusable: no "
       "step time a machine can use (20 ms or less) keeps it under 10 %.\n"
       "The worst stall came 0.0 s into the run: a wait that ended 60000.0 ms late. "
       "Find its cause (a driver, a power-saving state, another program) and test "
       "again, or step the motors from another PC.\n",
       1,
       1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.lines);
    latencyresult r;
    latencysetup(r);
    r.timer = "the clock timer";
    latencyadd(r, 0, c.maxns, INT64_MIN, 0);
    r.ns = c.ns;
    std::string out = latencysummary(r, 1193, &c.rec, somehost(), c.name);
    EXPECT_EQ(out.substr(out.find("Verdict: ")), c.lines);
    EXPECT_EQ(latencystatus(r), c.status);
    EXPECT_EQ(latencystatus(r, &c.rec), c.recstatus);
  }
  // The quoting of a name the shell would take apart or read as an option.
  latencyresult r;
  latencysetup(r);
  latencyadd(r, 0, 200000, INT64_MIN, 0);
  r.ns = 60000000000;
  const recordtimes rec = {2000, 3000, 2386, 3580};
  const char *const names[][2] = {{"-x/it's.ini", "'./-x/it'\\''s.ini'"},
                                  {"/a/b-c_d.ini", "/a/b-c_d.ini"},
                                  {"$(rm x)", "'$(rm x)'"}};
  for (const auto &n : names) {
    std::string out = latencysummary(r, 1193, &rec, somehost(), n[0]);
    EXPECT_NE(out.find("rollini set " + std::string(n[1]) +
                       " carriagesteptime=4001 rollersteptime=4001\n"),
              std::string::npos)
        << out;
  }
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
    // Unusable: the stall named, half a second in.
    std::string out = latencysummary(r, period, nullptr, somehost());
    EXPECT_NE(out.find(" us, is unusable (over 500 us).\nThe worst stall came 0.5 s into "
                       "the run: a wait that ended "),
              std::string::npos)
        << out;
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

// A PC with no parallel port: the data register goes nowhere and the clock
// timer times the waits, so the run touches no port at all. One wait of 1193
// ticks is stalled at tick 600,000 (in the wait due at tick 600,079, the
// grid of 1193 from tick 0) until late ticks after its deadline; every other
// wait ends on its tick. By hand: 600,079 ticks are 502,923,275 ns; 60 ticks
// later 502,973,561 ns, 143 later 503,043,123 ns, 477 later 503,323,047 ns:
// worst latenesses of 50,286, 119,848 and 399,772 ns. Against the example
// record's shortest wait, 1000 us (half its 2000 us carriage step time):
// 5.0 % fit, 11.9 % marginal, 39.9 % not fit; the shortest step times kept,
// 50,286 / 50 + 1 = 1006, 119,848 / 50 + 1 = 2397 (the carriage's 2000 is
// shorter, the roller's 3000 not) and 399,772 / 50 + 1 = 7996 us (both
// shorter). A stall of 1,193,182 ticks, 1 s: 1,000,000,000 ns late,
// unusable (its step time would be 20,000,001 us), the wait due at tick
// 600,079, 0.5 s into the run, named and no step time to store. The run is
// provisional; its status is the record's verdict's, its one verdict (the
// band, 3 for the first three, is not said). The line that no port is
// reachable, which the run prints first, is not said again; the conditions
// give the reason.
TEST_F(LatencyLoop, NoPortAndTheRecord) {
  const char *const head =
      "Latency test: 1.0 s, 1001 waits of 1193 ticks (999.8 us) on the clock timer\n"
      "\n";
  const char *const provisional =
      " s the stalls that come once a minute or less often are not "
      "yet "
      "seen; run the test for 300 s or more (--latency 300) under the load the PC will "
      "have.\n";
  const struct {
    int64_t late;  // ticks after the deadline
    int64_t worstns;
    const char *lines;
    const char *seconds;  // the run's length, the stall's wait in it
    int status;
  } cases[] = {
      {60, 50286,
       "Verdict: the worst lateness, 50.2 us, is 5.0 % of the record's shortest wait, "
       "1000.0 us (half its carriage step time, 2000 us): fit for this record.\n"
       "The shortest step time this PC keeps under 10 %: 1006 us (its half-step wait, "
       "503.0 us, over ten times the worst lateness).\n",
       "1.0", 0},
      {143, 119848,
       "Verdict: the worst lateness, 119.8 us, is 11.9 % of the record's shortest wait, "
       "1000.0 us (half its carriage step time, 2000 us): marginal: expect a rough "
       "motor at this step time.\n"
       "The shortest step time this PC keeps under 10 %: 2397 us (its half-step wait, "
       "1198.5 us, over ten times the worst lateness).\n"
       "To store it where the record's are shorter: rollini set roll.ini "
       "carriagesteptime=2397\n",
       "1.0", 1},
      {477, 399772,
       "Verdict: the worst lateness, 399.7 us, is 39.9 % of the record's shortest wait, "
       "1000.0 us (half its carriage step time, 2000 us): not fit: a step this late on a "
       "loaded motor is a lost one.\n"
       "The shortest step time this PC keeps under 10 %: 7996 us (its half-step wait, "
       "3998.0 us, over ten times the worst lateness).\n"
       "To store it where the record's are shorter: rollini set roll.ini "
       "carriagesteptime=7996 rollersteptime=7996\n",
       "1.0", 1},
      {1193182, 1000000000,
       "Verdict: the worst lateness, 1000000.0 us, is 100000.0 % of the record's "
       "shortest wait, 1000.0 us (half its carriage step time, 2000 us): unusable: no "
       "step time a machine can use (20 ms or less) keeps it under 10 %.\n"
       "The worst stall came 0.5 s into the run: a wait that ended 1000.0 ms late. Find "
       "its cause (a driver, a power-saving state, another program) and test again, "
       "or step the motors from another PC.\n",
       "1.5", 1},
  };
  const recordtimes rec = {2000, 3000, 2386, 3580};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.late);
    SetUp();
    dataoutnone();
    timeruse(timerclock);
    static int64_t stall;
    stall = 600079 + c.late - 600000;
    sim.eventtick = 600000;
    sim.event = [] { sim.now += stall; };
    latencyresult r;
    latencysetup(r);
    r.noport =
        "raw access refused (ioperm: Function not implemented); no parallel port "
        "known to Linux";
    latencyloop(period, 1, false, false, r);
    EXPECT_EQ(sim.log.size(), 0u) << "a port touched";
    EXPECT_EQ(r.lateness.max, c.worstns);
    EXPECT_EQ(histogramcount(r.lateness, 0, 100), r.cycles - 1) << "the others on time";
    EXPECT_EQ(latencyband(r.lateness.max), c.late < 1000 ? 3 : 4);
    EXPECT_EQ(latencystatus(r), 1);
    EXPECT_EQ(latencystatus(r, &rec), c.status);
    std::string out = latencysummary(r, period, &rec, somehost(), "roll.ini");
    if (c.late < 1000) {
      EXPECT_EQ(out.substr(0, std::strlen(head)), head);
    }
    EXPECT_EQ(out.find("no parallel port reachable"), std::string::npos);
    EXPECT_NE(
        out.find("\nConditions:\n  parallel port   none reachable: raw access "
                 "refused (ioperm: Function not implemented); no parallel port known "
                 "to Linux\n  scheduling "),
        std::string::npos)
        << out;
    EXPECT_EQ(out.substr(out.find("Verdict: ")),
              c.lines + std::string("Provisional: in ") + c.seconds + provisional);
  }
}

// The provisional line on the virtual clock: a run of 1 s has it, one of
// 60 s not (waits of 59,659 ticks, 50 ms, on the clock timer: the first
// wait's start to the last one's end is 21 waits, 1.05 s, and 1201 waits,
// 60.05 s).
TEST_F(LatencyLoop, ProvisionalUnderAMinute) {
  const struct {
    int64_t seconds;
    uint64_t waits;
    bool provisional;
  } cases[] = {{1, 21, true}, {60, 1201, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.seconds);
    SetUp();
    timeruse(timerclock);
    latencyresult r;
    latencysetup(r);
    latencyloop(59659, c.seconds, false, false, r);
    EXPECT_EQ(r.cycles, c.waits);
    EXPECT_EQ(r.ns, tickstons(int64_t{59659} * static_cast<int64_t>(c.waits)));
    std::string out = latencysummary(r, 59659, nullptr, somehost());
    EXPECT_EQ(
        out.find("Provisional: in 1.0 s the stalls that come once a minute or less "
                 "often are not yet seen; run the test for 300 s or more (--latency "
                 "300) under the load the PC will have.\n") != std::string::npos,
        c.provisional)
        << out;
    EXPECT_EQ(out.find("Provisional:") != std::string::npos, c.provisional);
  }
}

}  // namespace
