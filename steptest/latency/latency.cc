#include "latency.h"

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "console.h"
#include "errormsg.h"
#include "hardware.h"
#include "phase.h"
#include "ports.h"
#include "record.h"
#include "settings.h"
#include "signals.h"
#include "textwords.h"
#include "timer.h"

// The histograms: lateness in 100 ns bins from -1 ms to 10 ms, interval
// errors from -10 ms to 10 ms; up to 65536 values outside them kept exactly.
constexpr int64_t binns = 100;
constexpr size_t outsidemax = 65536;

void latencysetup(latencyresult &r) {
  r.cycles = 0;
  r.ns = 0;
  histogramsetup(r.lateness, -1000000, 10000000, binns, outsidemax);
  histogramsetup(r.error, -10000000, 10000000, binns, outsidemax);
}

void latencyadd(latencyresult &r, int64_t due, int64_t ended, int64_t prevended,
                int64_t periodns, int64_t origin) {
  if (r.cycles == 0 || ended - due > r.lateness.max) {
    r.worstat = due - origin;
  }
  r.cycles++;
  histogramadd(r.lateness, ended - due);
  if (prevended != INT64_MIN) {
    histogramadd(r.error, ended - prevended - periodns);
  }
}

int latencyband(int64_t maxns) {
  if (maxns < 20000) {
    return 1;
  }
  if (maxns < 50000) {
    return 2;
  }
  return maxns <= 500000 ? 3 : 4;
}

// The shortest wait of a record's steps in ns: the half-step wait of the
// shorter step time, half its microseconds.
static int64_t shortestwaitns(const recordtimes &rec) {
  return int64_t{std::min(rec.carriageus, rec.rollerus)} * 500;
}

int latencyfit(int64_t maxns, const recordtimes &rec) {
  int64_t wait = shortestwaitns(rec);
  if (latencyshortest(maxns) > latencylongestus) {
    return 4;
  }
  if (10 * maxns < wait) {
    return 1;  // under 10 %
  }
  return 4 * maxns <= wait ? 2 : 3;  // up to 25 %, or over
}

int64_t latencyshortest(int64_t maxns) {
  // A step time of t us waits t * 500 ns a half step: more than 10 * maxns
  // once t > maxns / 50.
  return maxns < 0 ? 1 : maxns / 50 + 1;
}

int latencystatus(const latencyresult &r, const recordtimes *rec) {
  if (r.cycles == 0) {
    return 1;
  }
  if (rec != nullptr) {
    return latencyfit(r.lateness.max, *rec) == 1 ? 0 : 1;
  }
  return latencyband(r.lateness.max) <= 2 ? 0 : 1;
}

// ns in microseconds to a tenth, rounded down: "45.6", "-1.3".
static std::string us(int64_t ns) {
  if (ns == INT64_MAX || ns == INT64_MIN) {
    return ns > 0 ? "high" : "low";  // among values not kept
  }
  int64_t tenths = ns >= 0 ? ns / 100 : -((-ns + 99) / 100);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%lld.%lld", tenths < 0 ? "-" : "",
                static_cast<long long>(std::llabs(tenths) / 10),
                static_cast<long long>(std::llabs(tenths) % 10));
  return buf;
}

static std::string figures(const char *what, const histogram &h) {
  char buf[160];
  if (h.count == 0) {
    std::snprintf(buf, sizeof buf, "%-20s %9s\n", what, "none");
    return buf;
  }
  std::snprintf(buf, sizeof buf, "%-20s %9s %9s %9s %9s %9s\n", what, us(h.min).c_str(),
                us(histogrampercentile(h, 500)).c_str(),
                us(histogrampercentile(h, 990)).c_str(),
                us(histogrampercentile(h, 999)).c_str(), us(h.max).c_str());
  return buf;
}

// The bar of a histogram row: one '#' for a count of 1, eight more for
// each tenfold.
static std::string bar(uint64_t count) {
  if (count == 0) {
    return "";
  }
  int n = 1 + static_cast<int>(8 * std::log10(static_cast<double>(count)));
  return std::string(static_cast<size_t>(n), '#');
}

// The lateness in microsecond bins from 0 (with what lies below) to 49, the
// last that software stepping can live with; the rest counted above.
constexpr int histogramrows = 50;

static uint64_t rowcount(const histogram &h, int row) {
  int64_t from = row == 0 ? h.lo : row * 1000;
  uint64_t n = histogramcount(h, from, (row + 1) * int64_t{1000});
  if (row == 0) {
    for (int64_t v : h.outside) {
      n += v < h.lo ? 1 : 0;
    }
  }
  return n;
}

static std::string histogramtext(const histogram &h) {
  std::string out =
      "Lateness in 1 us bins, those with waits in them (a # for one wait, 8 more for "
      "each tenfold):\n";
  char buf[200];
  uint64_t inrows = 0;
  for (int i = 0; i < histogramrows; i++) {
    uint64_t n = rowcount(h, i);
    inrows += n;
    if (n > 0) {
      std::snprintf(buf, sizeof buf, "%6d us  %-50s %llu\n", i, bar(n).c_str(),
                    static_cast<unsigned long long>(n));
      out += buf;
    }
  }
  std::snprintf(buf, sizeof buf, "%6s     %llu at %d us or more\n", "",
                static_cast<unsigned long long>(h.count - inrows), histogramrows);
  return out + buf;
}

std::string latencycsv(const latencyresult &r) {
  const histogram &h = r.lateness;
  const int limit = 10000;  // us: where the bins end
  int last = 0;
  for (int i = 0; i < limit; i++) {
    if (rowcount(h, i) > 0) {
      last = i;
    }
  }
  std::string out = "lateness_us,count\n";
  uint64_t inrows = 0;
  char buf[64];
  for (int i = 0; i <= last; i++) {
    uint64_t n = rowcount(h, i);
    inrows += n;
    std::snprintf(buf, sizeof buf, "%d,%llu\n", i, static_cast<unsigned long long>(n));
    out += buf;
  }
  std::snprintf(buf, sizeof buf, ">=%d,%llu\n", limit,
                static_cast<unsigned long long>(h.count - inrows));
  return out + buf;
}

// part of whole in per mille, rounded down (a share in percent to a tenth).
static int64_t permille(int64_t part, int64_t whole) {
  if (part < 0) {
    return 0;
  }
  if (part > INT64_MAX / 1000) {
    return part / whole * 1000;
  }
  return part * 1000 / whole;
}

static std::string tenths(int64_t permille) {
  return std::to_string(permille / 10) + "." + std::to_string(permille % 10);
}

static const char *const fittexts[] = {
    "",
    "fit for this record",
    "marginal: expect a rough motor at this step time",
    "not fit: a step this late on a loaded motor is a lost one",
    "unusable: no step time a machine can use (20 ms or less) keeps it under 10 %",
};

// The worst stall of an unusable run: how late its wait ended, when in the
// run it was due, and what to do about it.
static std::string stall(const latencyresult &r) {
  int64_t ns = r.lateness.max;
  std::string late = ns >= 1000000 ? us(ns / 1000) + " ms" : us(ns) + " us";
  int64_t at = r.worstat < 0 ? 0 : r.worstat;
  return "The worst stall came " + std::to_string(at / 1000000000) + "." +
         std::to_string(at / 100000000 % 10) + " s into the run: a wait that ended " +
         late +
         " late. Find its cause (a driver, a power-saving state, another program) and "
         "test again, or step the motors from another PC.\n";
}

// The verdict for the record: the worst lateness against its shortest
// wait, then the stall when no usable step time keeps it, else the
// shortest step time this PC keeps and the command that stores it where
// the record's step times are shorter.
static std::string recordverdict(const latencyresult &r, const recordtimes &rec,
                                 const std::string &recordname) {
  int64_t maxns = r.lateness.max, wait = shortestwaitns(rec);
  std::string which;
  if (rec.carriageus == rec.rollerus) {
    which = "its carriage and roller step times";
  } else {
    which =
        rec.carriageus < rec.rollerus ? "its carriage step time" : "its roller step time";
  }
  int fit = latencyfit(maxns, rec);
  std::string out = "Verdict: the worst lateness, " + us(maxns) + " us, is " +
                    tenths(permille(maxns, wait)) + " % of the record's shortest wait, " +
                    us(wait) + " us (half " + which + ", " +
                    std::to_string(std::min(rec.carriageus, rec.rollerus)) +
                    " us): " + fittexts[fit] + ".\n";
  if (fit == 4) {
    return out + stall(r);
  }
  int64_t shortest = latencyshortest(maxns);
  out += "The shortest step time this PC keeps under 10 %: " + std::to_string(shortest) +
         " us (its half-step wait, " + us(shortest * 500) +
         " us, over ten times the worst lateness).\n";
  std::string set;
  const struct {
    const setting &s;
    int32_t value;
  } times[] = {{settingat(carriagesteptime), rec.carriageus},
               {settingat(rollersteptime), rec.rollerus}};
  for (const auto &t : times) {
    if (t.value < shortest) {
      set += std::string(" ") + t.s.key + "=" + std::to_string(shortest);
    }
  }
  if (!set.empty()) {
    out += "To store it where the record's are shorter: rollini set " +
           shellword(recordname) + set + "\n";
  }
  return out;
}

static const char *const bandtexts[] = {
    "",
    "very good for software stepping (under 20 us)",
    "usable for software stepping, but the top speed may disappoint (20 to 50 us)",
    "not for software stepping (50 to 500 us)",
    "unusable (over 500 us)",
};

static std::string condition(const char *what, const std::string &value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "  %-15s ", what);
  return buf + value + "\n";
}

std::string latencysummary(const latencyresult &r, int32_t period, const recordtimes *rec,
                           const hostinfo &host, const std::string &recordname) {
  char buf[256];
  std::string out;
  std::snprintf(buf, sizeof buf,
                "Latency test: %lld.%lld s, %llu waits of %d ticks (%s us) on %s",
                static_cast<long long>(r.ns / 1000000000),
                static_cast<long long>(r.ns / 100000000 % 10),
                static_cast<unsigned long long>(r.cycles), period,
                us(tickstons(period)).c_str(), r.timer.c_str());
  out += buf;
  out += r.end.empty() ? "\n" : ", ended early by " + r.end + "\n";
  std::snprintf(buf, sizeof buf, "\n%-20s %9s %9s %9s %9s %9s\n", "", "min", "median",
                "p99", "p99.9", "max");
  out += buf;
  out += figures("lateness (us)", r.lateness);
  out += figures("interval error (us)", r.error);
  if (r.cycles > 0) {
    out += "\n" + histogramtext(r.lateness);
  }

  out += "\nConditions:\n";
  if (!r.noport.empty()) {
    out += condition("parallel port", "none reachable: " + r.noport);
  }
  out += condition("scheduling", r.fifo ? "SCHED_FIFO, the lowest real-time priority"
                                        : "SCHED_OTHER (SCHED_FIFO " + r.fifowhy + ")");
  out += condition("memory", r.locked ? "locked" : "not locked (" + r.lockwhy + ")");
  out += condition("CPU", host.cpu.empty() ? "unknown" : host.cpu);
  out += condition("kernel", (host.kernel.empty() ? "unknown" : host.kernel) +
                                 (host.realtime ? " (PREEMPT_RT)" : " (not PREEMPT_RT)"));
  out +=
      condition("governor", host.governor.empty() ? "none (no cpufreq)" : host.governor);
  out += condition("isolcpus", host.isolcpus.empty() ? "none" : host.isolcpus);
  std::string throttle;
  if (host.rtruntime == -1) {
    throttle = "none";
  } else if (host.rtruntime < 0 || host.rtperiod <= 0) {
    throttle = "unknown";
  } else {
    throttle = std::to_string(host.rtruntime) + " us of every " +
               std::to_string(host.rtperiod) + " us for real-time programs";
  }
  out += condition("RT throttling", throttle);

  if (r.cycles == 0) {
    return out + "\nVerdict: none, no wait was measured.\n";
  }
  if (rec != nullptr) {
    out += "\n" + recordverdict(r, *rec, recordname);
  } else {
    int band = latencyband(r.lateness.max);
    out += "\nVerdict: the worst lateness, " + us(r.lateness.max) + " us, is " +
           bandtexts[band] + ".\n";
    if (band == 4) {
      out += stall(r);
    }
  }
  if (r.ns < latencytrustseconds * 1000000000) {
    std::snprintf(
        buf, sizeof buf,
        "Provisional: in %lld.%lld s the stalls that come once a minute or less "
        "often are not yet seen; run the test for %lld s or more (--latency %lld) "
        "under the load the PC will have.\n",
        static_cast<long long>(r.ns / 1000000000),
        static_cast<long long>(r.ns / 100000000 % 10),
        static_cast<long long>(latencyadviseseconds),
        static_cast<long long>(latencyadviseseconds));
    out += buf;
  }
  return out;
}

// The run's state for the work inside the waits.
static bool keys = false;     // a key ends the run (standard input is a terminal)
static bool keyseen = false;  // and one came
static bool live = false;     // the line of figures is shown
static int64_t liveat = 0;    // when it is shown next
static int64_t livestart = 0;
static const latencyresult *running = nullptr;
constexpr int64_t liveeveryns = 500000000;

// The pauses of the run: how many were carried out, and how long the process
// was stopped in all (ns on the clock). A pause is carried out by the test
// for a key, mostly inside a wait, where it also clears the pause signal: the
// loop tells by the count that the wait it fell in is not to be counted.
static uint64_t pauses = 0;
static int64_t pausedns = 0;
static int64_t pausedat = 0;

static void showlive(int64_t now) {
  const histogram &h = running->lateness;
  int64_t t = now - livestart - pausedns;
  char line[160];
  std::snprintf(line, sizeof line, "\r%5lld.%lld s %10llu waits",
                static_cast<long long>(t / 1000000000),
                static_cast<long long>(t / 100000000 % 10),
                static_cast<unsigned long long>(running->cycles));
  std::string text = line;
  if (h.count > 0) {
    std::snprintf(line, sizeof line, "   lateness us: min %9s  avg %9s  max %9s",
                  us(h.min).c_str(),
                  us(static_cast<int64_t>(h.sum / static_cast<double>(h.count))).c_str(),
                  us(h.max).c_str());
    text += line;
  }
  consoleout(text.c_str());
}

// The work inside each wait: the test for a key (which also carries out a
// pause), and twice a second the line of figures.
static void lookandshow() {
  if (!keyseen) {
    keyseen = keypending() && keys;
  }
  if (live) {
    int64_t now = clockns();
    if (now >= liveat) {
      showlive(now);
      liveat = now + liveeveryns;
    }
  }
}

// Ctrl-Z: the coils are off already; the terminal as it was while stopped.
static void onpause(bool stopping) {
  if (stopping) {
    pauses++;
    pausedat = clockns();
    consolesuspend();
  } else {
    consoleresume();
    pausedns += clockns() - pausedat;
  }
}

static std::string signalname(int signo) {
  switch (signo) {
    case SIGINT:
      return "SIGINT (Ctrl-C)";
    case SIGQUIT:
      return "SIGQUIT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
  }
  return "signal " + std::to_string(signo);
}

void latencyloop(int32_t period, int64_t seconds, bool bykey, bool liveline,
                 latencyresult &r) {
  r.timer = timer2inuse() ? "timer 2" : "the clock timer";
  r.end.clear();
  keys = bykey;
  live = liveline;
  running = &r;
  signalsonpause(onpause);
  timer2on();
  coilsoff();
  consoletests();
  signalsunblock();
  const int64_t periodns = tickstons(period);
  int64_t start = clockns(), last = start, prevended = INT64_MIN;
  // The time stopped by pauses is left out of the run's length: pausedns
  // as the first wait counted began and as the last one ended.
  int64_t pausedatstart = 0, pausedatlast = 0;
  livestart = start;
  liveat = start;
  keyseen = false;
  pauses = 0;
  pausedns = 0;
  uint64_t pausesseen = 0;
  lookandshow();
  for (;;) {
    if (pausecame()) {
      lookandshow();  // carries out the pause that cut the last wait short
    }
    if (keyseen || stopcame() != 0 || consolelost()) {
      break;
    }
    if (pauses != pausesseen) {
      pausesseen = pauses;
      prevended = INT64_MIN;  // nor the interval across a pause
    }
    bool waited = timerdelay(period, lookandshow);
    if (pauses != pausesseen || (!waited && pausecame())) {
      continue;  // the wait a pause cut short or held up is not counted
    }
    if (!waited) {
      break;  // a stop signal, or timer 2 does not run
    }
    int64_t began, due, ended;
    timerlast(&began, &due, &ended);
    if (r.cycles == 0) {
      start = began;
      pausedatstart = pausedns;
    }
    latencyadd(r, due, ended, prevended, periodns, start + pausedns - pausedatstart);
    prevended = ended;
    last = ended;
    pausedatlast = pausedns;
    if (ended - start - (pausedatlast - pausedatstart) >= seconds * 1000000000) {
      break;
    }
  }
  signalsblock();
  timer2off();
  consolerestore();
  if (live) {
    consoleout("\n");
  }
  r.ns = r.cycles > 0 ? last - start - (pausedatlast - pausedatstart) : 0;
  if (stopcame() != 0) {
    r.end = signalname(stopcame());
  } else if (keyseen) {
    r.end = "a key";
  }
}

// What a stepping loop wants: its memory locked and SCHED_FIFO at the lowest
// real-time priority, where the kernel lets a program that busy-waits have
// it: its real-time throttling would stop this one for the rest of each of
// its periods once the share was used up.
static void realtimeon(latencyresult &r, const hostinfo &host) {
  r.locked = mlockall(MCL_CURRENT | MCL_FUTURE) == 0;
  if (!r.locked) {
    r.lockwhy = std::string("mlockall: ") + std::strerror(errno);
  }
  r.fifo = false;
  if (host.rtruntime != -1 && (host.rtruntime < 0 || host.rtruntime < host.rtperiod)) {
    r.fifowhy =
        "not asked for: the kernel's real-time throttling would stop a program that "
        "busy-waits at SCHED_FIFO once a second; sysctl kernel.sched_rt_runtime_us=-1 "
        "lifts it";
    return;
  }
  sched_param p = {};
  p.sched_priority = sched_get_priority_min(SCHED_FIFO);
  r.fifo = sched_setscheduler(0, SCHED_FIFO, &p) == 0;
  if (!r.fifo) {
    r.fifowhy = std::string("not granted: sched_setscheduler: ") + std::strerror(errno);
  }
}

static void realtimeoff(const latencyresult &r) {
  if (r.fifo) {
    sched_param p = {};
    sched_setscheduler(0, SCHED_OTHER, &p);
  }
  if (r.locked) {
    munlockall();
  }
}

static std::string noportwhy;    // latencynoport's: "" with a port
static std::string recordgiven;  // latencyrecordname's

void latencynoport(const std::string &why) {
  noportwhy = why;
}

void latencyrecordname(const std::string &name) {
  recordgiven = name;
}

int latencyrun(int32_t period, int64_t seconds, outputfile *histogram,
               const recordtimes *rec) {
  static latencyresult r;  // its histograms are taken before the memory is locked
  latencysetup(r);
  r.noport = noportwhy;
  hostinfo host = hostinfoof("");
  realtimeon(r, host);
  if (!r.noport.empty()) {
    consoleout((std::string(latencynoporttext) + "\n").c_str());
  }
  latencyloop(period, seconds, isatty(0) != 0, isatty(1) != 0, r);
  realtimeoff(r);
  if (timer2isdead()) {
    errormsg("%s", timer2deadtext);
    return 1;
  }
  consoleout(latencysummary(r, period, rec, host, recordgiven).c_str());
  int status = consolelost() ? 1 : latencystatus(r, rec);
  if (histogram != nullptr) {
    // The stop signals are let in while the file is written: no write of an
    // output holds them off.
    std::string csv = latencycsv(r);
    std::string why;
    signalsunblock();
    std::fwrite(csv.data(), 1, csv.size(), histogram->stream);
    bool ok = outputcommit(histogram, &why);
    signalsblock();
    if (!ok) {
      errormsg("cannot write %s: %s", histogram->name.c_str(), why.c_str());
      status = 1;
    }
  }
  return status;
}
