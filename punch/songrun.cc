#include "songrun.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <vector>

#include "atomicfile.h"
#include "check.h"
#include "console.h"
#include "errormsg.h"
#include "lock.h"
#include "move.h"
#include "plancmdline.h"
#include "plantext.h"
#include "ports.h"
#include "punchline.h"
#include "question.h"
#include "reporttext.h"
#include "rolljob.h"
#include "signals.h"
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
  std::string punched =
      running->opt.punch ? ", " + plural(uint64_t(punchesmade), "punch", "punches") : "";
  liveline(phase + ": " + where + punched + ", " +
           hms(midiwide(runtime(clockns()) / 1000)) + " of " + hms(running->estimateus));
}

// The job for a punching run: the one found to go on with (--resume), or a
// new one; false after the message.
bool takejob(songsetup *s, const std::vector<unsigned char> &songbytes) {
  const char *target = s->target.c_str();
  const std::string path = jobpath(target);
  jobstate found, now = rolljobof(s->opt.song, s->opt.record, s->opt.plan, s->opt.half,
                                  s->rec, songbytes, s->plan.increments);
  std::string why;
  jobresult r = loadjob(target, &found, &why);
  if (r == jobbad) {
    errormsg("%s", why.c_str());
    return false;
  }
  if (!s->opt.resume) {
    if (r == jobfound) {
      errormsg(
          "%s holds a roll not yet done (%s, %s of %s punched): rollpunch --resume goes "
          "on "
          "with it; remove %s to begin another",
          path.c_str(), found.song.c_str(), number(found.punched).c_str(),
          plural(found.increments, "increment", "increments").c_str(), path.c_str());
      return false;
    }
    why = whynosavejob(target);
    if (!why.empty()) {
      errormsg("%s", why.c_str());
      return false;
    }
    // Begun at --from: the increments before it are the operator's.
    now.punched = s->opt.from;
    now.advanced = s->opt.from > 0;
    s->job = now;
    s->feedfirst = false;
    return true;
  }
  if (r == jobnone) {
    errormsg("--resume: no job beside %s (%s): no roll to go on with",
             s->opt.record.c_str(), path.c_str());
    return false;
  }
  why = rolljobdiffers(found, now, path);
  if (!why.empty()) {
    errormsg("--resume: %s", why.c_str());
    return false;
  }
  why = whynosavejob(target);
  if (!why.empty()) {
    errormsg("%s", why.c_str());
    return false;
  }
  s->job = found;
  s->opt.from = found.punched;
  // The roller goes on first where the job says it had not gone on past the
  // last increment punched (there is no paper to feed before the first).
  s->feedfirst = !found.advanced && found.punched > 0;
  return true;
}

}  // namespace

int songprepare(const songoptions &opt, songsetup *s) {
  s->opt = opt;
  std::string why;
  const char *record = opt.record.c_str(), *songname = opt.song.c_str();
  s->target = filetarget(record);
  // The punch holds the record's lock from before it reads the record to the
  // end of the run: no other program changes the record, its sizes or the
  // job meanwhile.
  if (opt.punch && lockrecord(s->target.c_str(), record, programname, &why) != locked) {
    errormsg("%s", why.c_str());
    return 2;
  }
  if (!readrecordbytes(record, s->rec, &s->times, &why)) {
    errormsg("%s", why.c_str());
    return 2;
  }
  // The sizes beside the record, as the plan reads them: its leader and
  // trailer are fed, its notes may be held and its pedals have holes,
  // --min-repeat may be a length, and they say where the punch hangs.
  sizesfile file;
  if (loadsizes(s->target.c_str(), &s->opt.plan.sizes, &file, &why) != sizesok) {
    errormsg("%s", why.c_str());
    return 2;
  }
  s->sizes = plansizes(s->opt.plan);
  s->sizesname = file.path;
  std::vector<finding> findings = checkrecord(s->rec, s->sizes);
  s->checked = checktext(record, s->rec, findings);
  for (const finding &f : findings) {
    if (f.error) {
      std::fputs(s->checked.c_str(), stderr);
      errormsg("%s: not run on a record with errors (rollini check shows them)", record);
      return 2;
    }
  }
  if (!planbridge(&s->opt.plan, s->sizes, s->rec, file.path, &why) ||
      !planspeed(&s->opt.plan, s->sizes, s->rec, file.path, &why)) {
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
    errormsg(opt.punch ? "nothing punched for the likely slip of units above (--force "
                         "punches the song all the same)"
                       : "nothing moved for the likely slip of units above (--force runs "
                         "the song all the same)");
    return 1;
  }
  // The motors' ramps: the run's moves keep the schedule the plan's
  // estimate sums.
  s->carriage = moverampof(s->sizes, false);
  s->roller = moverampof(s->sizes, true);
  s->punchpin = int(s->sizes.punchline);
  s->punchhigh = s->sizes.punchlow == 0;
  s->releaseticks = static_cast<int32_t>(ustoticks(int64_t(s->sizes.releaseus)));
  // Chosen before the guard is forked, which puts the punch at rest too.
  punchlineuse(s->punchpin, s->punchhigh);
  if (opt.punch && s->punchpin == 0) {
    errormsg(
        "%s gives no punch line: rollini set %spunchline=PIN (1, 14, 16 or 17; and "
        "punchactive=high|low, releasetime=T) says where the punch hangs; --dry-run runs "
        "the song without it",
        file.path.c_str(),
        opt.record == recordfile ? "" : (shellword(opt.record) + " ").c_str());
    return 2;
  }
  std::vector<unsigned char> songbytes;
  if (!loadsong(songname, &s->song, songsays, opt.punch ? &songbytes : nullptr)) {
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
  s->feedfirst = false;
  if (opt.punch && !takejob(s, songbytes)) {
    return 2;
  }
  const uint64_t from = s->opt.from;
  // A job gone on with may have every increment punched: the rest is the
  // roller's and the way back.
  if (from >= s->plan.increments && !(opt.resume && from == s->plan.increments)) {
    errormsg("--from %llu: the roll has %s (0 to %s)",
             static_cast<unsigned long long>(from),
             plural(s->plan.increments, "increment", "increments").c_str(),
             number(s->plan.increments - 1).c_str());
    return 2;
  }
  s->punchticks = static_cast<int32_t>(ustoticks(longat(s->rec, punchtime)));
  s->baseline = longat(s->rec, baseline);
  s->rollersteps = longat(s->rec, rollersteps);

  // The run's walk, on to the first motion it runs; the part before it
  // left out of the plan's figures.
  planbegin(&s->walk, s->song, s->rec, s->opt.plan);
  uint64_t steps = 0, punches = 0;
  midiwide us = 0;
  const planmotion *m;
  while ((m = nextmotion(&s->walk)) != nullptr && m->increment < from) {
    steps += m->carriagesteps;
    punches += uint64_t(m->count);
    us += m->carriageus;
  }
  s->startat = m != nullptr ? m->from : s->baseline;
  s->carriagesteps = s->plan.carriagesteps - steps;
  s->punches = s->plan.punches - punches;
  // The leader only from the roll's start, and not again once a job has
  // fed it; the trailer always.
  s->leadersteps =
      from == 0 && !(opt.resume && s->job.advanced) ? s->plan.leadersteps : 0;
  s->trailersteps = s->plan.trailersteps;
  const uint64_t increments = s->plan.increments - from + (s->feedfirst ? 1 : 0);
  s->rollerstepstotal = increments * static_cast<uint64_t>(s->rollersteps) +
                        s->leadersteps + s->trailersteps;
  s->estimateus = plantimeof(s->rec, s->sizes, increments, s->punches,
                             s->plan.carriageus - us, s->leadersteps, s->trailersteps)
                      .totalus;
  // The punch leaves the paper before anything moves: the plan's time and
  // the release time of each punch.
  if (opt.punch) {
    s->estimateus += midiwide(s->punches) * s->sizes.releaseus;
  }
  return 0;
}

namespace {

// How the run goes on after a move: on, stopped after the move (a first
// request), stopped at once (a second one, during the move or a stand; a
// stop signal), or ended by a pause that came (Ctrl-Z, to punch).
enum goes { goeson, goesstop, goesatonce, goespaused };

goes after(moveresult r) {
  if (r == movepaused) {
    return goespaused;
  }
  if (r != movedone || requestcount() >= 2) {
    return goesatonce;
  }
  return requestcount() > 0 ? goesstop : goeson;
}

std::string incrementname(const songsetup &s, uint64_t k) {
  return "increment " + number(k) + " of " + number(s.plan.increments);
}

// Where the job stands, in words: "increments 0 to 11 punched, the roller
// gone on past 11".
std::string jobwords(const jobstate &j) {
  if (j.punched == 0) {
    return "nothing punched yet";
  }
  std::string done = j.punched == 1
                         ? "increment 0 punched"
                         : "increments 0 to " + number(j.punched - 1) + " punched";
  return done +
         (j.advanced ? ", the roller gone on past "
                     : ", the roller not yet gone on past ") +
         number(j.punched - 1);
}

// Where a punching run stopped: "at increment 4 of 271 (increments 0 to 3
// punched, the roller gone on past 3)".
std::string jobat(const songsetup &s) {
  return "at increment " + number(s.job.punched) + " of " + number(s.plan.increments) +
         " (" + jobwords(s.job) + ")";
}

// The summary before the first step.
std::string summary(const songsetup &s, bool keys) {
  const planresult &p = s.plan;
  const uint64_t from = s.opt.from;
  const bool punch = s.opt.punch;
  std::string text =
      punch ? "Punching " + s.opt.song + " on " + s.opt.record + "\n"
            : "Dry run of " + s.opt.song + " on " + s.opt.record +
                  ": the carriage and the roller as punching moves them, the punch "
                  "never fired\n";
  text += plancounts(p) + planroll(p, s.rec);
  const midiwide release = punch ? midiwide(s.punches) * s.sizes.releaseus : 0;
  const midiwide part = s.estimateus - release;  // the plan's time of the part run
  text += "Estimated time: " + hms(p.totalus) + " (" + seconds(p.totalus * 1000) + ")";
  if (from > 0) {
    text += ", from increment " + number(from) + ": " + hms(part) + " (" +
            seconds(part * 1000) + ")";
  }
  text += "; the way back to the baseline comes on top\n";
  if (release != 0) {
    text += "The punch's release time adds " + seconds(release * 1000) + " (" +
            plural(s.punches, "punch", "punches") + " x " + number(s.sizes.releaseus) +
            " us): " + hms(s.estimateus) + " (" + seconds(s.estimateus * 1000) + ")\n";
  }
  text += std::string("Steps: ") + (s.opt.half ? "half" : "full") + "; carriage " +
          ticksandus(s.times.carriageticks) + ", roller " +
          ticksandus(s.times.rollerticks) + ", punch time " + ticksandus(s.punchticks) +
          "\n";
  if (punch) {
    text += "The punch (" + s.sizesname + "): " + punchlinetext(s.sizes) + "\n";
    text += s.checked;
    if (s.opt.resume) {
      text += "The job (" + jobpath(s.target.c_str()) + "): " + jobwords(s.job) +
              (from < p.increments ? "; going on at increment " + number(from)
                                   : std::string("; the roll's last moves to make")) +
              (s.feedfirst ? ", the roller first" : "") + ".\n";
    }
  }
  if (rampsat(s.carriage, s.times.carriageticks)) {
    text += "Ramped: the carriage " + rampsaid(s.carriage, s.sizes, false) + "\n";
  }
  if (rampsat(s.roller, s.times.rollerticks)) {
    text += "Ramped: the roller " + rampsaid(s.roller, s.sizes, true) + "\n";
  }
  text += "The carriage starts at the baseline, " + std::to_string(s.baseline) +
          " steps from the edge";
  if (from > 0 && from < p.increments) {
    text += "; from increment " + number(from) + " it first goes to " +
            std::to_string(s.startat) + ", the roller standing";
  }
  text += ".\n";
  // The blank paper, as the plan has it.
  std::string feeds;
  if (s.leadersteps > 0) {
    feeds = "the leader first, " + number(s.leadersteps) + " steps";
  } else if (p.leadersteps > 0) {
    feeds = from > 0 ? "no leader from increment " + number(from)
                     : std::string("no leader: the job has fed it");
  }
  if (s.trailersteps > 0) {
    feeds += std::string(feeds.empty() ? "" : ", and ") +
             "the trailer after the last increment, " + number(s.trailersteps) + " steps";
  }
  if (!feeds.empty()) {
    text += "The roller feeds " + feeds + ".\n";
  }
  if (keys && !s.opt.resume) {
    text += punch ? "Press a key to start, Ctrl-C to leave with nothing punched.\n"
                  : "Press a key to start, Ctrl-C to leave with nothing moved.\n";
  }
  return text;
}

// The command that goes on with the job, with the options it was begun
// with: "rollpunch --resume song.mid --transpose -12 --fold".
std::string resumecommand(const songsetup &s) {
  const songoptions &o = s.opt;
  const planoptions &p = o.plan, none;
  std::string c = std::string(programname) + " --resume " + shellword(o.song);
  if (o.record != recordfile) {
    c += " " + shellword(o.record);
  }
  c += p.transpose != 0 ? " --transpose " + std::to_string(p.transpose) : "";
  c += p.channel != 0 ? " --channel " + std::to_string(p.channel) : "";
  c += p.fold ? " --fold" : "";
  c += p.minbridge != 0                ? " --min-repeat " + mmtext(p.minbridge) + "mm"
       : p.minrepeat != none.minrepeat ? " --min-repeat " + std::to_string(p.minrepeat)
                                       : "";
  c += p.increment != 0 ? " --increment " + std::to_string(p.increment) : "";
  c += o.half ? " --half" : "";
  return c;
}

// What a stop of a punching run says last: how it goes on.
std::string resumewords(const songsetup &s) {
  return resumecommand(s) + " goes on there (the job is in " + jobpath(s.target.c_str()) +
         ")";
}

// The end after a stop at once.
int stoppedatonce(const songsetup &s) {
  moveend();
  if (timer2isdead()) {
    errormsg("%s", timer2deadtext);
  }
  std::string text = "Stopped at once in " + phase + "; the carriage stands at " +
                     std::to_string(carriageat) +
                     " steps from the edge; the coils are off.\n";
  if (s.opt.punch) {
    text =
        "Stopped at once " + jobat(s) + "; the carriage stands at " +
        std::to_string(carriageat) +
        " steps from the edge; the coils and the punch are off.\nPut the carriage back "
        "on its mark; " +
        resumewords(s) + ".\n";
  }
  consoleout(text.c_str());
  int signo = stopcame();
  return signo != 0 && signo != SIGINT ? 128 + signo : 1;
}

// The end of a punching run that a pause ended.
int stoppedbypause(const songsetup &s) {
  moveend();
  consoleout(("Stopped by Ctrl-Z " + jobat(s) +
              "; the coils and the punch are off, and the carriage may have moved "
              "meanwhile.\nPut it back on its mark; " +
              resumewords(s) + ".\n")
                 .c_str());
  return 1;
}

// Writes the job as it stands now. A stop signal that came meanwhile is
// taken up as it would have been; false after the message when the job
// cannot be written.
bool jobsaved(songsetup &s) {
  int signo = 0;
  std::string why;
  bool ok = savejob(s.target.c_str(), s.job, &signo, &why);
  if (signo != 0) {
    signalsnote(signo);
  }
  if (!ok) {
    liveend();
    errormsg("%s", why.c_str());
  }
  return ok;
}

// The job after a move: punched increments and whether the roller has
// gone on past the last; false when it cannot be written.
bool jobnow(songsetup &s, uint64_t punched, bool advanced) {
  if (!s.opt.punch) {
    return true;
  }
  s.job.punched = punched;
  s.job.advanced = advanced;
  return jobsaved(s);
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

// The punch of the hole the carriage stands at, or its stand in a dry run.
goes punchhere(const songsetup &s) {
  if (!s.opt.punch) {
    return after(standfor(s.punchticks, 2));
  }
  bool fired;
  return after(punchfor(s.punchticks, s.releaseticks, 2, &fired));
}

// A punching run stopped after a move: the carriage back to the baseline,
// then the end, where it stopped and how it goes on.
int stoppedafter(const songsetup &s, const std::string &at) {
  if (s.opt.punch && carriageat != s.baseline) {
    phase = "the way back";
    goes g = after(carriageto(s.baseline, s.times.carriageticks, 2));
    if (g == goespaused) {
      return stoppedbypause(s);
    }
    if (g != goeson && g != goesstop) {
      return stoppedatonce(s);
    }
  }
  moveend();
  std::string text = "Stopped " + at + "; the carriage stands at " +
                     std::to_string(carriageat) + " steps from the edge.\n";
  if (s.opt.punch) {
    text = "Stopped " + jobat(s) +
           "; the carriage is back on its mark; the coils and the punch are off.\n" +
           resumewords(s) + ".\n";
  }
  consoleout(text.c_str());
  return 1;
}

}  // namespace

int songrun(songsetup &s) {
  running = &s;
  runbegan = 0;
  bool keys = isatty(0) != 0;
  const bool punch = s.opt.punch;
  const uint64_t from = s.opt.from;
  movesetup setup = {s.opt.half, keys,       isatty(1) != 0, showsong,
                     s.baseline, s.carriage, s.roller};
  setup.pauseends = punch;
  phase = "the start";
  // The terminal is in the run's mode (which flushes what was typed before)
  // before "Press a key to start" is said, so that the key pressed at it is
  // read; to go on with a job, the run begins once the question is
  // answered.
  if (!s.opt.resume) {
    movebegin(setup);
  }
  consoleout(summary(s, keys).c_str());
  // To go on with a job: the carriage and the paper where it stopped, the
  // coils off while the operator sees to them.
  if (s.opt.resume) {
    char yes = askyesno("Carriage on its mark and the paper where it stopped? [y/n] ");
    if (yes != 'y') {
      if (stopcame() != 0 && stopcame() != SIGINT) {
        return 128 + stopcame();
      }
      consoleout(
          ("Nothing punched. " + resumecommand(s) + " goes on once they are.\n").c_str());
      return 1;
    }
    movebegin(setup);
  }
  if (keys && !s.opt.resume && movewaitkey() < 0) {
    moveend();
    if (stopcame() != 0 && stopcame() != SIGINT) {
      return 128 + stopcame();
    }
    consoleout(punch ? "Nothing punched.\n" : "Nothing moved.\n");
    return 1;
  }
  const int32_t cticks = s.times.carriageticks, rticks = s.times.rollerticks;
  if (punch && !s.opt.resume && !jobsaved(s)) {
    return stoppedatonce(s);
  }

  // The way in, from the baseline to where the part begins.
  phase = "the way in";
  int64_t wayinsteps = 0, wayinns = 0;
  if (s.startat != carriageat) {
    int64_t t0 = clockns(), p0 = movepausedns();
    int64_t before = carriagestepsmade;
    goes g = after(carriageto(s.startat, cticks, 2));
    wayinsteps = carriagestepsmade - before;
    wayinns = clockns() - t0 - (movepausedns() - p0);
    if (g == goespaused) {
      return stoppedbypause(s);
    }
    if (g == goesatonce) {
      return stoppedatonce(s);
    }
    if (g == goesstop) {
      return stoppedafter(s, "on the way in to increment " + number(from));
    }
  }

  runbegan = clockns();
  pausedbefore = movepausedns();
  // The leader's blank paper, on the roll's start only.
  goes g = goeson;
  int64_t rstart = rollerstepsmade, leaderns = 0;
  if (s.leadersteps > 0) {
    g = feed("the leader", s.leadersteps, rticks, &leaderns);
    if (g == goeson || g == goesstop) {
      g = jobnow(s, 0, true) ? g : goesatonce;
    }
  }
  const bool afterleader = g != goeson;
  int64_t cbefore = carriagestepsmade, rbefore = rollerstepsmade;
  const int64_t leadermade = rbefore - rstart;
  uint64_t stops = 0, current = from;
  // The roller's move the job says was not made.
  if (s.feedfirst) {
    phase = "the roller, after increment " + number(from - 1);
    g = after(rollerby(s.rollersteps, rticks, 2));
    if (g == goeson || g == goesstop) {
      g = jobnow(s, from, true) ? g : goesatonce;
    }
  }
  // Increment by increment to the end of the roll: the holes of the next
  // motion where it is the increment's, then the roller on.
  const planmotion *m = &s.walk.motion;  // the walk holds it
  for (uint64_t k = from; g == goeson && k < s.plan.increments; k++) {
    current = k;
    phase = incrementname(s, k);
    if (m != nullptr && m->increment == k) {
      int made = 0;  // holes punched whole
      for (int i = 0; i < m->count && g == goeson; i++) {
        g = after(carriageto(m->at[i], cticks, 2));
        if (g == goeson) {
          g = punchhere(s);
          stops++;
          made += g == goeson || g == goesstop ? 1 : 0;
        }
      }
      // A request during the increment's last punch leaves it fully punched.
      if (made == m->count && (g == goeson || g == goesstop)) {
        g = jobnow(s, k + 1, false) ? g : goesatonce;
      }
      m = nextmotion(&s.walk);
    }
    if (g == goeson) {
      g = after(rollerby(s.rollersteps, rticks, 2));
      current = k + 1;
      if (g == goeson || g == goesstop) {
        g = jobnow(s, k + 1, true) ? g : goesatonce;
      }
    }
  }
  int64_t csteps = carriagestepsmade - cbefore, rsteps = rollerstepsmade - rbefore;
  // The trailer's after the last increment (again after a stop in it: it
  // is blank paper).
  int64_t trailerns = 0;
  const bool trailing = g == goeson && s.trailersteps > 0;
  if (trailing) {
    g = feed("the trailer", s.trailersteps, rticks, &trailerns);
  }
  const int64_t trailermade = rollerstepsmade - rbefore - rsteps;
  int64_t tookns = runtime(clockns());
  if (g == goespaused) {
    return stoppedbypause(s);
  }
  if (g == goesatonce) {
    return stoppedatonce(s);
  }
  if (g == goesstop) {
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
    return stoppedafter(s, at);
  }

  // The way back to the baseline.
  phase = "the way back";
  int64_t t0 = clockns(), p0 = movepausedns();
  int64_t before = carriagestepsmade;
  g = after(carriageto(s.baseline, cticks, 2));
  int64_t waybacksteps = carriagestepsmade - before;
  int64_t waybackns = clockns() - t0 - (movepausedns() - p0);
  if (g == goespaused) {
    return stoppedbypause(s);
  }
  if (g == goesatonce) {
    return stoppedatonce(s);
  }
  moveend();
  std::string text;
  if (punch) {
    text =
        "Roll punched: " + plural(s.plan.increments - from, "increment", "increments") +
        " (" + number(from) + " to " + number(s.plan.increments - 1) + "), " +
        std::to_string(csteps) + " carriage steps, " + std::to_string(rsteps) +
        " roller steps, " + plural(uint64_t(punchesmade), "punch", "punches") +
        " of the plan's " + number(s.punches) + ".\n";
  } else {
    text =
        "Dry run done: " + plural(s.plan.increments - from, "increment", "increments") +
        " (" + number(from) + " to " + number(s.plan.increments - 1) + "), " +
        std::to_string(csteps) + " carriage steps, " + std::to_string(rsteps) +
        " roller steps, " + plural(stops, "stop", "stops") +
        " for the punch, never fired.\n";
  }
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
  if (punch) {
    std::string why;
    if (removejob(s.target.c_str(), &why)) {
      text += "The roll is done: " + jobpath(s.target.c_str()) + " is removed.\n";
    } else {
      errormsg("%s", why.c_str());
    }
  }
  consoleout(text.c_str());
  return consolelost() ? 1 : 0;
}
