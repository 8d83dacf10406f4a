#include "songrun.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

#include "check.h"
#include "console.h"
#include "errormsg.h"
#include "hardware.h"
#include "move.h"
#include "ports.h"
#include "reporttext.h"
#include "settings.h"
#include "signals.h"
#include "songfile.h"
#include "timer.h"
#include "travel.h"

namespace {

void say(const std::string &line) {
  errormsg("%s", line.c_str());
}

// The plan's punches an increment at a time: the walk gives those of one
// increment together, once it has left it.
struct incrementwalk {
  planwalk walk;
  bool held;       // a punch of the next increment already taken
  planhole punch;  // that punch
  bool failed;
};

void incrementsbegin(incrementwalk *w, const songsetup &s) {
  planbegin(&w->walk, s.song, s.rec, s.opt);
  w->held = false;
  w->failed = false;
}

// The next increment with punches: its number and the distances of its
// holes from the edge, nearest first. False at the end of the plan (and
// when it failed: w->failed, w->walk.why).
bool nextincrement(incrementwalk *w, const unsigned char *rec, uint64_t *increment,
                   std::vector<int64_t> *distances) {
  distances->clear();
  bool any = false;
  if (w->held) {
    *increment = w->punch.increment;
    distances->push_back(longat(rec, holedistanceat(w->punch.hole)));
    w->held = false;
    any = true;
  }
  planstep step;
  for (;;) {
    planstepkind k = plannext(&w->walk, &step);
    if (k == planfailed) {
      w->failed = true;
      return false;
    }
    if (k == planended) {
      break;
    }
    if (k != planpunched) {
      continue;
    }
    if (any && step.punch.increment != *increment) {
      w->held = true;
      w->punch = step.punch;
      break;
    }
    *increment = step.punch.increment;
    distances->push_back(longat(rec, holedistanceat(step.punch.hole)));
    any = true;
  }
  std::sort(distances->begin(), distances->end());
  return any;
}

// The order in which the carriage standing at at visits the holes of an
// increment (distances nearest the edge first): from the nearer end, the
// one nearer the edge on a tie, across to the other.
bool fromfar(int64_t at, const std::vector<int64_t> &distances) {
  int64_t lo = distances.front(), hi = distances.back();
  return (at > hi ? at - hi : hi - at) < (at > lo ? at - lo : lo - at);
}

uint64_t stepsbetween(int64_t a, int64_t b) {
  return static_cast<uint64_t>(a > b ? a - b : b - a);
}

std::string seconds(midiwide ns) {
  return decimals(ns, 1000000000, 3) + " s";
}

// The run in progress, for the live line.
const songsetup *running;
std::string phase;  // "increment 12 of 271", "the way in", "the way back"
int64_t runbegan;   // when the run's part began (clock ns), 0 before
int64_t pausedbefore;

int64_t runtime(int64_t now) {
  return runbegan == 0 ? 0 : now - runbegan - (movepausedns() - pausedbefore);
}

void showsong() {
  liveline(phase + ": carriage at " + std::to_string(carriageat) + ", " +
           hms(midiwide(runtime(clockns()) / 1000)) + " of " + hms(running->estimateus));
}

}  // namespace

midiwide songestimate(const unsigned char *rec, uint64_t carriagesteps,
                      uint64_t rollersteps, uint64_t punches) {
  return midiwide(carriagesteps) * uint64_t(longat(rec, carriagesteptime)) +
         midiwide(rollersteps) * uint64_t(longat(rec, rollersteptime)) +
         midiwide(punches) * uint64_t(longat(rec, punchtime));
}

bool songprepare(const steptestoptions &opts, songsetup *s) {
  s->songname = opts.song;
  s->recordname = opts.record;
  s->half = opts.half;
  s->from = static_cast<uint64_t>(opts.from);
  std::string why;
  if (!readrecordbytes(opts.record.c_str(), s->rec, &s->times, &why)) {
    errormsg("%s", why.c_str());
    return false;
  }
  std::vector<finding> findings = checkrecord(s->rec);
  for (const finding &f : findings) {
    if (f.error) {
      std::fputs(checktext(opts.record.c_str(), s->rec, findings).c_str(), stderr);
      errormsg("%s: not run on a record with errors (rollini check shows them)",
               opts.record.c_str());
      return false;
    }
  }
  if (!loadsong(opts.song.c_str(), &s->song, say)) {
    return false;
  }
  s->opt = planoptions();
  s->opt.transpose = static_cast<int>(opts.transpose);
  s->opt.channel = static_cast<int>(opts.channel);
  s->opt.fold = opts.fold;
  s->opt.minrepeat = static_cast<uint64_t>(opts.minrepeat);
  s->opt.increment = static_cast<uint64_t>(opts.increment);
  s->punchticks = static_cast<int32_t>(ustoticks(longat(s->rec, punchtime)));
  s->baseline = longat(s->rec, baseline);
  s->rollersteps = longat(s->rec, rollersteps);

  // A walk of the model without moving: the whole plan, and the part from
  // --from.
  std::unique_ptr<incrementwalk> w(new incrementwalk);
  incrementsbegin(w.get(), *s);
  int64_t at = s->baseline;
  s->startat = at;
  s->carriagesteps = 0;
  s->punches = 0;
  bool begun = false;
  uint64_t increment;
  std::vector<int64_t> holes;
  while (nextincrement(w.get(), s->rec, &increment, &holes)) {
    if (increment >= s->from && !begun) {
      s->startat = at;
      begun = true;
    }
    uint64_t steps = 0;
    if (fromfar(at, holes)) {
      steps = stepsbetween(at, holes.back()) + stepsbetween(holes.back(), holes.front());
      at = holes.front();
    } else {
      steps = stepsbetween(at, holes.front()) + stepsbetween(holes.front(), holes.back());
      at = holes.back();
    }
    if (begun) {
      s->carriagesteps += steps;
      s->punches += holes.size();
    }
  }
  if (w->failed) {
    errormsg("%s: %s", opts.song.c_str(), w->walk.why.c_str());
    return false;
  }
  s->plan = w->walk.plan;
  if (s->plan.punched == 0) {
    errormsg("%s: no note-on to punch on the channels kept: nothing to run",
             opts.song.c_str());
    return false;
  }
  if (s->from >= s->plan.increments) {
    errormsg("--from %llu: the roll has %s (0 to %s)",
             static_cast<unsigned long long>(s->from),
             plural(s->plan.increments, "increment", "increments").c_str(),
             number(s->plan.increments - 1).c_str());
    return false;
  }
  s->rollerstepstotal =
      (s->plan.increments - s->from) * static_cast<uint64_t>(s->rollersteps);
  s->estimateus = songestimate(s->rec, s->carriagesteps, s->rollerstepstotal, s->punches);
  return true;
}

namespace {

// How the run goes on after a move: on, stopped after the move (a first
// request), or stopped at once (a second one, during the move or a stand).
enum goes { goeson, goesstop, goesatonce };

goes after(moveresult r) {
  if (r != movedone || requestcount() >= 2) {
    return goesatonce;
  }
  return requestcount() > 0 ? goesstop : goeson;
}

std::string incrementname(const songsetup &s, uint64_t k) {
  return "increment " + number(k) + " of " + number(s.plan.increments);
}

// The summary before the first step.
std::string summary(const songsetup &s, bool keys) {
  const planresult &p = s.plan;
  std::string text = "Dry run of " + s.songname + " on " + s.recordname +
                     ": the carriage and the roller as punching moves them, the punch "
                     "never fired\n";
  text += "Punched: " + plural(p.punched, "note-on", "note-ons");
  if (p.folded > 0) {
    text += " (" + number(p.folded) + " of them folded by octaves)";
  }
  text += "\nMerged: " + plural(p.merged, "note-on", "note-ons") +
          "\nMissing: " + plural(p.missing, "note-on", "note-ons") +
          "\nToo close: " + plural(p.close, "punch", "punches") + "\n";
  text += "Roll: " + plural(p.increments, "increment", "increments") + " (0 to " +
          number(p.increments - 1) + "), " + number(p.rollersteps) + " roller steps, " +
          plural(p.punched, "punch", "punches") + "\n";
  text += "Estimated time: " + hms(p.totalus) + " (" + seconds(p.totalus * 1000) + ")";
  if (s.from > 0) {
    text += ", from increment " + number(s.from) + ": " + hms(s.estimateus) + " (" +
            seconds(s.estimateus * 1000) + ")";
  }
  text += "; the way back to the baseline comes on top\n";
  text += std::string("Steps: ") + (s.half ? "half" : "full") + "; carriage " +
          ticksandus(s.times.carriageticks) + ", roller " +
          ticksandus(s.times.rollerticks) + ", punch time " + ticksandus(s.punchticks) +
          "\n";
  text += "The carriage starts at the baseline, " + std::to_string(s.baseline) +
          " steps from the edge";
  if (s.from > 0) {
    text += "; from increment " + number(s.from) + " it first goes to " +
            std::to_string(s.startat) + ", the roller standing";
  }
  text += ".\n";
  if (keys) {
    text += "Press a key to start, Ctrl-C to leave with nothing moved.\n";
  }
  return text;
}

// The end after a stop at once.
int stoppedatonce(const songsetup &s) {
  moveend();
  if (timer2isdead()) {
    errormsg("%s", timer2deadtext);
  }
  consoleout(("Stopped at once in " + phase + "; the carriage stands at " +
              std::to_string(carriageat) + " steps from the edge; the coils are off.\n")
                 .c_str());
  (void)s;
  int signo = stopcame();
  return signo != 0 && signo != SIGINT ? 128 + signo : 1;
}

}  // namespace

int songrun(songsetup &s) {
  running = &s;
  runbegan = 0;
  bool keys = isatty(0) != 0;
  movesetup setup = {s.half, keys, isatty(1) != 0, showsong, s.baseline};
  phase = "the start";
  movebegin(setup);
  consoleout(summary(s, keys).c_str());
  if (keys && movewaitkey() < 0) {
    moveend();
    if (stopcame() != 0 && stopcame() != SIGINT) {
      return 128 + stopcame();
    }
    consoleout("Nothing moved.\n");
    return 1;
  }
  const int32_t cticks = s.times.carriageticks, rticks = s.times.rollerticks;

  // The way in, from the baseline to where the part begins.
  phase = "the way in";
  int64_t wayinsteps = 0, wayinns = 0;
  if (s.startat != carriageat) {
    int64_t t0 = clockns(), p0 = movepausedns();
    int64_t before = carriagestepsmade;
    goes g = after(carriageto(s.startat, cticks, 2));
    wayinsteps = carriagestepsmade - before;
    wayinns = clockns() - t0 - (movepausedns() - p0);
    if (g == goesatonce) {
      return stoppedatonce(s);
    }
    if (g == goesstop) {
      moveend();
      consoleout(("Stopped on the way in to increment " + number(s.from) +
                  "; the carriage stands at " + std::to_string(carriageat) +
                  " steps from the edge.\n")
                     .c_str());
      return 1;
    }
  }

  runbegan = clockns();
  pausedbefore = movepausedns();
  int64_t cbefore = carriagestepsmade, rbefore = rollerstepsmade;
  uint64_t stops = 0, current = s.from, next = s.from;
  goes g = goeson;
  std::unique_ptr<incrementwalk> w(new incrementwalk);
  incrementsbegin(w.get(), s);
  uint64_t increment;
  std::vector<int64_t> holes;
  while (g == goeson && nextincrement(w.get(), s.rec, &increment, &holes)) {
    if (increment < s.from) {
      continue;
    }
    // The roller on through the increments without punches, then this
    // increment's holes, then the roller on.
    for (; g == goeson && next <= increment; next++) {
      current = next;
      phase = incrementname(s, current);
      if (next == increment) {
        bool back = fromfar(carriageat, holes);
        for (size_t i = 0; i < holes.size() && g == goeson; i++) {
          g = after(carriageto(holes[back ? holes.size() - 1 - i : i], cticks, 2));
          if (g == goeson) {
            g = after(standfor(s.punchticks, 2));
            stops++;
          }
        }
      }
      if (g == goeson) {
        g = after(rollerby(s.rollersteps, rticks, 2));
        current = next + 1;
      }
    }
  }
  int64_t tookns = runtime(clockns());
  if (g == goesatonce) {
    return stoppedatonce(s);
  }
  if (g == goesstop) {
    moveend();
    std::string at = current < s.plan.increments
                         ? "at " + incrementname(s, current) + " (--from " +
                               number(current) + " goes on there)"
                         : std::string("after the last increment, before the way back");
    consoleout(("Stopped " + at + "; the carriage stands at " +
                std::to_string(carriageat) + " steps from the edge.\n")
                   .c_str());
    return 1;
  }
  int64_t csteps = carriagestepsmade - cbefore, rsteps = rollerstepsmade - rbefore;

  // The way back to the baseline.
  phase = "the way back";
  int64_t t0 = clockns(), p0 = movepausedns();
  int64_t before = carriagestepsmade;
  g = after(carriageto(s.baseline, cticks, 2));
  int64_t waybacksteps = carriagestepsmade - before;
  int64_t waybackns = clockns() - t0 - (movepausedns() - p0);
  if (g == goesatonce) {
    return stoppedatonce(s);
  }
  moveend();
  std::string text =
      "Dry run done: " + plural(s.plan.increments - s.from, "increment", "increments") +
      " (" + number(s.from) + " to " + number(s.plan.increments - 1) + "), " +
      std::to_string(csteps) + " carriage steps, " + std::to_string(rsteps) +
      " roller steps, " + plural(stops, "stop", "stops") +
      " for the punch, never fired.\n";
  midiwide estimatens = s.estimateus * 1000;
  text += "Time taken: " + seconds(midiwide(tookns)) + " against the plan's " +
          seconds(estimatens) + ": ratio " +
          decimals(midiwide(tookns), estimatens > 0 ? estimatens : 1, 4) + ".\n";
  if (s.from > 0) {
    text += "The way in from the baseline: " + std::to_string(wayinsteps) +
            " carriage steps, " + seconds(midiwide(wayinns)) + ".\n";
  }
  text += "The way back to the baseline: " + std::to_string(waybacksteps) +
          " carriage steps, " + seconds(midiwide(waybackns)) +
          " (the estimate leaves it out); the carriage is at the baseline.\n";
  consoleout(text.c_str());
  return consolelost() ? 1 : 0;
}
