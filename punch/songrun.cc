#include "songrun.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <vector>

#include "atomicfile.h"
#include "check.h"
#include "console.h"
#include "errormsg.h"
#include "move.h"
#include "plancmdline.h"
#include "plantext.h"
#include "ports.h"
#include "reporttext.h"
#include "signals.h"
#include "sizes.h"
#include "songfile.h"
#include "timer.h"

namespace {

void songsays(const std::string &line) {
  errormsg("%s", line.c_str());
}

// The walk's next motion, or nullptr at the end of the plan.
const planmotion *nextmotion(planwalk *walk) {
  planstep step;
  for (;;) {
    planstepkind k = plannext(walk, &step);
    if (k == planmoved) {
      return step.motion;
    }
    if (k == planended || k == planfailed) {
      return nullptr;
    }
  }
}

std::string seconds(midiwide ns) {
  return decimals(ns, 1000000000, 3) + " s";
}

// The run in progress, for the live line.
const songsetup *running;
std::string phase;  // "increment 12 of 271", "the way in", "the leader", "the way back"
bool feeding;       // the roller feeds the leader or the trailer
int64_t runbegan;   // when the run's part began (clock ns), 0 before
int64_t pausedbefore;

int64_t runtime(int64_t now) {
  return runbegan == 0 ? 0 : now - runbegan - (movepausedns() - pausedbefore);
}

void showsong() {
  std::string where = feeding ? "roller " + std::to_string(movemade) + " of " +
                                    std::to_string(movetotal) + " steps"
                              : "carriage at " + std::to_string(carriageat);
  liveline(phase + ": " + where + ", " + hms(midiwide(runtime(clockns()) / 1000)) +
           " of " + hms(running->estimateus));
}

}  // namespace

int songprepare(const songoptions &opt, songsetup *s) {
  s->opt = opt;
  std::string why;
  const char *record = opt.record.c_str(), *songname = opt.song.c_str();
  if (!readrecordbytes(record, s->rec, &s->times, &why)) {
    errormsg("%s", why.c_str());
    return 2;
  }
  // The sizes beside the record, as the plan reads them: its leader and
  // trailer are fed, its notes may be held and its pedals have holes, and
  // --min-repeat may be a length.
  sizesfile file;
  if (loadsizes(filetarget(record).c_str(), &s->opt.plan.sizes, &file, &why) != sizesok) {
    errormsg("%s", why.c_str());
    return 2;
  }
  const machinesizes sizes = plansizes(s->opt.plan);
  std::vector<finding> findings = checkrecord(s->rec, sizes);
  for (const finding &f : findings) {
    if (f.error) {
      std::fputs(checktext(record, s->rec, findings).c_str(), stderr);
      errormsg("%s: not run on a record with errors (rollini check shows them)", record);
      return 2;
    }
  }
  if (!planbridge(&s->opt.plan, sizes, s->rec, file.path, &why) ||
      !planspeed(&s->opt.plan, sizes, s->rec, file.path, &why)) {
    errormsg("%s", why.c_str());
    return 2;
  }
  // A likely slip of units, in the record or in --increment, runs a song
  // no one meant: said, and refused unless --force.
  std::string slips;
  std::vector<std::string> optionslips;
  bool allowed = slipsallowed(record, findings, s->opt.plan.increment, s->opt.plan.force,
                              &slips, &optionslips);
  std::fputs(slips.c_str(), stderr);
  for (const std::string &o : optionslips) {
    errormsg("warning: %s", o.c_str());
  }
  if (!allowed) {
    errormsg(
        "nothing moved for the likely slip of units above (--force runs the song all the "
        "same)");
    return 1;
  }
  // The motors' ramps: the run's moves keep the schedule the plan's
  // estimate sums.
  s->sizes = sizes;
  s->carriage = moverampof(sizes, false);
  s->roller = moverampof(sizes, true);
  if (!loadsong(songname, &s->song, songsays)) {
    return 2;
  }
  if (!plansong(s->song, s->rec, s->opt.plan, &s->plan, &why)) {
    errormsg("%s: %s", songname, why.c_str());
    return 2;
  }
  if (s->plan.punches == 0) {
    errormsg("%s: no note-on to punch on the channels kept: nothing to run", songname);
    return 2;
  }
  if (opt.from >= s->plan.increments) {
    errormsg("--from %llu: the roll has %s (0 to %s)",
             static_cast<unsigned long long>(opt.from),
             plural(s->plan.increments, "increment", "increments").c_str(),
             number(s->plan.increments - 1).c_str());
    return 2;
  }
  s->punchticks = static_cast<int32_t>(ustoticks(longat(s->rec, punchtime)));
  s->baseline = longat(s->rec, baseline);
  s->rollersteps = longat(s->rec, rollersteps);

  // The run's walk, on to the first motion it runs; the part before it
  // left out of the plan's figures. The last increment has punches, so
  // there is one.
  planbegin(&s->walk, s->song, s->rec, s->opt.plan);
  uint64_t steps = 0, punches = 0;
  midiwide us = 0;
  const planmotion *m;
  while ((m = nextmotion(&s->walk)) != nullptr && m->increment < opt.from) {
    steps += m->carriagesteps;
    punches += uint64_t(m->count);
    us += m->carriageus;
  }
  s->startat = m != nullptr ? m->from : s->baseline;
  s->carriagesteps = s->plan.carriagesteps - steps;
  s->punches = s->plan.punches - punches;
  // The leader only from the roll's start; the trailer always.
  s->leadersteps = opt.from == 0 ? s->plan.leadersteps : 0;
  s->trailersteps = s->plan.trailersteps;
  s->rollerstepstotal =
      (s->plan.increments - opt.from) * static_cast<uint64_t>(s->rollersteps) +
      s->leadersteps + s->trailersteps;
  s->estimateus = plantimeof(s->rec, sizes, s->plan.increments - opt.from, s->punches,
                             s->plan.carriageus - us, s->leadersteps, s->trailersteps)
                      .totalus;
  return 0;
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
  const uint64_t from = s.opt.from;
  std::string text = "Dry run of " + s.opt.song + " on " + s.opt.record +
                     ": the carriage and the roller as punching moves them, the punch "
                     "never fired\n";
  text += plancounts(p) + planroll(p, s.rec);
  text += "Estimated time: " + hms(p.totalus) + " (" + seconds(p.totalus * 1000) + ")";
  if (from > 0) {
    text += ", from increment " + number(from) + ": " + hms(s.estimateus) + " (" +
            seconds(s.estimateus * 1000) + ")";
  }
  text += "; the way back to the baseline comes on top\n";
  text += std::string("Steps: ") + (s.opt.half ? "half" : "full") + "; carriage " +
          ticksandus(s.times.carriageticks) + ", roller " +
          ticksandus(s.times.rollerticks) + ", punch time " + ticksandus(s.punchticks) +
          "\n";
  if (rampsat(s.carriage, s.times.carriageticks)) {
    text += "Ramped: the carriage " + rampsaid(s.carriage, s.sizes, false) + "\n";
  }
  if (rampsat(s.roller, s.times.rollerticks)) {
    text += "Ramped: the roller " + rampsaid(s.roller, s.sizes, true) + "\n";
  }
  text += "The carriage starts at the baseline, " + std::to_string(s.baseline) +
          " steps from the edge";
  if (from > 0) {
    text += "; from increment " + number(from) + " it first goes to " +
            std::to_string(s.startat) + ", the roller standing";
  }
  text += ".\n";
  // The blank paper, as the plan has it.
  std::string feeds;
  if (s.leadersteps > 0) {
    feeds = "the leader first, " + number(s.leadersteps) + " steps";
  } else if (p.leadersteps > 0) {
    feeds = "no leader from increment " + number(from);
  }
  if (s.trailersteps > 0) {
    feeds += std::string(feeds.empty() ? "" : ", and ") +
             "the trailer after the last increment, " + number(s.trailersteps) + " steps";
  }
  if (!feeds.empty()) {
    text += "The roller feeds " + feeds + ".\n";
  }
  if (keys) {
    text += "Press a key to start, Ctrl-C to leave with nothing moved.\n";
  }
  return text;
}

// Feeds the roller over the blank paper of phase name by steps; *ns the
// time taken, a pause left out.
goes feed(const char *name, uint64_t steps, int32_t ticks, int64_t *ns) {
  phase = name;
  feeding = true;
  int64_t t0 = clockns(), p0 = movepausedns();
  goes g = after(rollerby(int64_t(steps), ticks, 2));
  *ns = clockns() - t0 - (movepausedns() - p0);
  feeding = false;
  return g;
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
  const uint64_t from = s.opt.from;
  movesetup setup = {s.opt.half, keys,       isatty(1) != 0, showsong,
                     s.baseline, s.carriage, s.roller};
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
      consoleout(("Stopped on the way in to increment " + number(from) +
                  "; the carriage stands at " + std::to_string(carriageat) +
                  " steps from the edge.\n")
                     .c_str());
      return 1;
    }
  }

  runbegan = clockns();
  pausedbefore = movepausedns();
  // The leader's blank paper, on the roll's start only.
  goes g = goeson;
  int64_t rstart = rollerstepsmade, leaderns = 0;
  if (s.leadersteps > 0) {
    g = feed("the leader", s.leadersteps, rticks, &leaderns);
  }
  const bool afterleader = g != goeson;
  int64_t cbefore = carriagestepsmade, rbefore = rollerstepsmade;
  const int64_t leadermade = rbefore - rstart;
  uint64_t stops = 0, current = from;
  // Increment by increment to the end of the roll: the holes of the next
  // motion where it is the increment's, then the roller on.
  const planmotion *m = &s.walk.motion;  // the walk holds it
  for (uint64_t k = from; g == goeson && k < s.plan.increments; k++) {
    current = k;
    phase = incrementname(s, k);
    if (m != nullptr && m->increment == k) {
      for (int i = 0; i < m->count && g == goeson; i++) {
        g = after(carriageto(m->at[i], cticks, 2));
        if (g == goeson) {
          g = after(standfor(s.punchticks, 2));
          stops++;
        }
      }
      m = nextmotion(&s.walk);
    }
    if (g == goeson) {
      g = after(rollerby(s.rollersteps, rticks, 2));
      current = k + 1;
    }
  }
  int64_t csteps = carriagestepsmade - cbefore, rsteps = rollerstepsmade - rbefore;
  // The trailer's after the last increment.
  int64_t trailerns = 0;
  const bool trailing = g == goeson && s.trailersteps > 0;
  if (trailing) {
    g = feed("the trailer", s.trailersteps, rticks, &trailerns);
  }
  const int64_t trailermade = rollerstepsmade - rbefore - rsteps;
  int64_t tookns = runtime(clockns());
  if (g == goesatonce) {
    return stoppedatonce(s);
  }
  if (g == goesstop) {
    moveend();
    std::string at;
    if (current < s.plan.increments) {
      // --from 0 is the whole roll, the leader too.
      at = std::string(afterleader ? "after the leader, " : "") + "at " +
           incrementname(s, current) + " (--from " + number(current) + " goes on there" +
           (current == 0 && s.leadersteps > 0 ? ", the leader fed again" : "") + ")";
    } else if (trailing) {
      at = "after the trailer, before the way back";
    } else {
      at = std::string("after the last increment, before ") +
           (s.trailersteps > 0 ? "the trailer and " : "") + "the way back";
    }
    consoleout(("Stopped " + at + "; the carriage stands at " +
                std::to_string(carriageat) + " steps from the edge.\n")
                   .c_str());
    return 1;
  }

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
      "Dry run done: " + plural(s.plan.increments - from, "increment", "increments") +
      " (" + number(from) + " to " + number(s.plan.increments - 1) + "), " +
      std::to_string(csteps) + " carriage steps, " + std::to_string(rsteps) +
      " roller steps, " + plural(stops, "stop", "stops") +
      " for the punch, never fired.\n";
  midiwide estimatens = s.estimateus * 1000;
  text += "Time taken: " + seconds(midiwide(tookns)) + " against the plan's " +
          seconds(estimatens) + ": ratio " +
          decimals(midiwide(tookns), estimatens > 0 ? estimatens : 1, 4) + ".\n";
  if (from > 0) {
    text += "The way in from the baseline: " + std::to_string(wayinsteps) +
            " carriage steps, " + seconds(midiwide(wayinns)) + ".\n";
  }
  if (s.leadersteps > 0) {
    text += "The leader: " + std::to_string(leadermade) +
            " roller steps before increment 0, " + seconds(midiwide(leaderns)) + ".\n";
  }
  if (s.trailersteps > 0) {
    text += "The trailer: " + std::to_string(trailermade) +
            " roller steps after the last increment, " + seconds(midiwide(trailerns)) +
            ".\n";
  }
  text += "The way back to the baseline: " + std::to_string(waybacksteps) +
          " carriage steps, " + seconds(midiwide(waybackns)) +
          " (the estimate leaves it out); the carriage is at the baseline.\n";
  consoleout(text.c_str());
  return consolelost() ? 1 : 0;
}
