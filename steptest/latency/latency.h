// The latency test: can this PC step the motors? With the coils off it runs
// the chosen timer's wait, exactly as the motor test waits, for a period
// again and again, and measures how late each wait ends against its
// deadline (lateness) and each interval against the period. At the end: the
// figures, a histogram, the conditions the PC gave the program and a
// verdict in four bands on the worst lateness seen (the bands software
// stepping goes by: under 20 us very good, 20 to 50 us usable, 50 to 500 us
// not for software stepping, beyond that unusable), with the worst stall
// named when it is unusable. Against a record, the verdict is the record's
// in place of the band's: the worst lateness as a share of the record's
// shortest wait, and the shortest step time this PC keeps, where that is one
// a machine can use. A run shorter than a minute says that its verdict is
// provisional. On a PC where no parallel port can be reached, the run times
// the clock timer's waits alone and says so in its first line.
#ifndef STEPTEST_LATENCY_LATENCY_H_
#define STEPTEST_LATENCY_LATENCY_H_

#include <cstdint>
#include <string>

#include "histogram.h"
#include "hostinfo.h"
#include "outputfile.h"
#include "recordtimes.h"

// What a run measured and what it was given.
struct latencyresult {
  uint64_t cycles = 0;
  int64_t ns = 0;       // from the first wait's start to the last one's end
  histogram lateness;   // ns: each wait's end against its deadline
  histogram error;      // ns: each interval between two ends against the period
  bool fifo = false;    // SCHED_FIFO granted
  bool locked = false;  // the memory lock granted
  std::string fifowhy;  // why not, when not
  std::string lockwhy;
  std::string timer;    // "timer 2" or "the clock timer"
  std::string end;      // why it ended early ("a key", "SIGINT"), "" at the end
  std::string noport;   // why no parallel port was reachable (the run touched
                        // no port); "" for a run with a port
  int64_t worstat = 0;  // ns into the run when the worst wait was due
};

// The line a run with no parallel port begins with (its summary names the
// reason among the conditions).
constexpr char latencynoporttext[] =
    "no parallel port reachable: this PC's timing alone, no coil touched";

// Says that the runs to come have no parallel port, and why (for the
// summary's conditions): latencyrun then prints latencynoporttext first.
// The caller has set the data register to go nowhere (dataoutnone) and
// chosen the clock timer.
void latencynoport(const std::string &why);

// The record's file name as the command line gave it, for the rollini
// command the summary prints with --record.
void latencyrecordname(const std::string &name);

// A run shorter than this is provisional: the stalls that come once a
// minute or less often are not yet seen. The advice is a run of
// latencyadviseseconds or more.
constexpr int64_t latencytrustseconds = 60;
constexpr int64_t latencyadviseseconds = 300;

// Makes the result's histograms, empty.
void latencysetup(latencyresult &r);

// Counts one wait that was due at due and ended at ended (ns); prevended is
// the end of the wait before, or INT64_MIN for none (the first, or after a
// pause), and periodns the period. origin is when the run began on the same
// clock (later by the time paused), for when the worst wait came.
void latencyadd(latencyresult &r, int64_t due, int64_t ended, int64_t prevended,
                int64_t periodns, int64_t origin = 0);

// The band of a worst lateness in ns: 1 very good, 2 usable, 3 not for
// software stepping, 4 unusable.
int latencyband(int64_t maxns);

// The longest step time a machine can use, in us: past it a motor crawls
// (50 steps a second), so a PC whose stalls need a longer one is unusable
// for stepping whatever the record says.
constexpr int64_t latencylongestus = 20000;

// The verdict for a record on a worst lateness of maxns: set against the
// record's shortest wait, the half-step wait of the shorter of its two step
// times (half of it): 1 fit for the record (under 10 %), 2 marginal (10 to
// 25 %), 3 not fit (over 25 %); 4 unusable, whatever the share, when no
// step time up to latencylongestus keeps it under 10 % (1 ms or more).
int latencyfit(int64_t maxns, const recordtimes &rec);

// The shortest step time, in whole microseconds as the record holds it,
// whose half-step wait is more than ten times a worst lateness of maxns
// (so that latencyfit calls it fit): twenty times maxns, rounded up to the
// next whole microsecond above it.
int64_t latencyshortest(int64_t maxns);

// The summary printed at the end of a run with waits of period ticks; rec,
// when given, holds the record's step times to set the worst lateness
// against, and recordname the record's file name as given (for the rollini
// command that stores the step times this PC keeps). One verdict: the
// band's, or with rec the record's; an unusable one names the worst stall
// and advises finding its cause or another PC, with no step time to store.
std::string latencysummary(const latencyresult &r, int32_t period, const recordtimes *rec,
                           const hostinfo &host, const std::string &recordname = "");

// The lateness bins as CSV: "lateness_us,count", a line for each
// microsecond from 0 to the last one counted below 10 ms, then
// ">=10000,COUNT". Lateness below 0 counts in the bin of 0.
std::string latencycsv(const latencyresult &r);

// The exit status of a run: 0 in the first two bands, 1 in the last two and
// when nothing was measured; against a record (rec given), 0 when it is fit
// for the record, 1 when it is marginal or not fit.
int latencystatus(const latencyresult &r, const recordtimes *rec = nullptr);

// The run itself, for latencyrun and the tests: 0 on the data register once,
// then waits of period ticks until seconds have passed, a stop signal comes
// or, when bykey, a key; with liveline the line of figures twice a second.
// Timer 2 on before and off after, the terminal in the tests' mode between.
// Sets r's figures, its timer and why it ended.
void latencyloop(int32_t period, int64_t seconds, bool bykey, bool liveline,
                 latencyresult &r);

// Runs the latency test, waits of period ticks for seconds, on the ports
// chosen and taken, with the signal handlers installed and the guard
// started: 0 on the data register once, then the waits until the seconds
// have passed or a key (on a terminal), Ctrl-C or SIGTERM (any stop signal)
// comes, on a terminal with a line of the figures so far rewritten twice a
// second; then the summary on standard output, set against rec when given,
// and the CSV into histogram, open (see outputopen), unless it is nullptr:
// written and committed with the stop signals let in. Timer 2 ends as
// the motor test leaves it. A pause (Ctrl-Z) stops the waits; the wait it
// cut short is not counted, nor the interval across it, and the time
// stopped is left out of the seconds. Returns the exit status:
// latencystatus, or 1 when the output was lost, the CSV could not be
// written or timer 2 does not run.
int latencyrun(int32_t period, int64_t seconds, outputfile *histogram,
               const recordtimes *rec);

#endif  // STEPTEST_LATENCY_LATENCY_H_
