#include "travel.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>

#include "console.h"
#include "errormsg.h"
#include "hardware.h"
#include "move.h"
#include "question.h"
#include "ramp.h"
#include "record.h"
#include "recordtimes.h"
#include "signals.h"
#include "steptime.h"
#include "textwords.h"
#include "timer.h"

int64_t slowerus(int64_t ticks) {
  // ticks / 1.193182 us / 0.9, rounded up.
  int64_t per = 9 * timerhz;
  return (ticks * 10000000 + per - 1) / per;
}

int64_t nextaccel(int64_t accel) {
  int64_t next = (accel * 5 + 2) / 4;
  return next > accel ? next : accel + 1;
}

int64_t lowestaccel(int32_t start, int32_t top, int64_t span) {
  // The ramp's steps only fall as the acceleration rises: the lowest whose
  // ramps up and down fit, by halving (or the one whose ramp up is a single
  // step, when none fits).
  auto fits = [=](int64_t a) {
    int64_t k = rampmake(top, start, double(a), timerhz).steps;
    return 2 * k <= span || k <= 1;
  };
  int64_t lo = 0, hi = int64_t(rampmaxaccel);
  if (!fits(hi)) {
    return hi;
  }
  while (hi - lo > 1) {
    int64_t mid = lo + (hi - lo) / 2;
    (fits(mid) ? hi : lo) = mid;
  }
  return hi;
}

bool travelprepare(const steptestoptions &opts, travelsetup *t) {
  *t = travelsetup();
  t->feed = opts.feed > 0;
  t->rounds = opts.rounds;
  t->increments = opts.feed;
  t->half = opts.half;
  t->measure = opts.measure;
  t->sweep = opts.sweep;
  t->record = opts.record;
  t->accel = opts.accel;
  t->steps = opts.steps;
  t->ticks = opts.steptime;
  if (!opts.record.empty()) {
    unsigned char rec[recordsize];
    recordtimes times;
    std::string why;
    int32_t base = 0, limit = 0, rollsteps = 0;
    bool ok =
        readrecordbytes(opts.record.c_str(), rec, &times, &why) &&
        readrecordramps(opts.record.c_str(), &t->carriage, &t->roller, &t->sizes, &why);
    if (ok && t->feed) {
      ok = recordsetting(rec, opts.record, rollersteps, &rollsteps, &why);
    } else if (ok) {
      ok = recordsetting(rec, opts.record, baseline, &base, &why) &&
           recordsetting(rec, opts.record, carriagelimit, &limit, &why);
    }
    if (!ok) {
      errormsg("%s", why.c_str());
      return false;
    }
    if (t->steps == 0 && t->feed) {
      t->steps = rollsteps;
    } else if (t->steps == 0 && limit <= base) {
      errormsg(
          "%s: its carriage movement limit, %ld steps, is not beyond its baseline, %ld "
          "steps: no span to travel (--steps N gives one)",
          opts.record.c_str(), static_cast<long>(limit), static_cast<long>(base));
      return false;
    } else if (t->steps == 0) {
      t->steps = limit - base;
    }
    if (t->ticks == 0) {
      t->ticks = t->feed ? times.rollerticks : times.carriageticks;
      t->recordus = t->feed ? times.rollerus : times.carriageus;
    }
  }
  if (t->accel && t->carriage.start <= t->ticks) {
    std::string sizes = sizespath(filetarget(opts.record.c_str()).c_str());
    std::string why =
        t->sizes.carriageramp.startus == 0
            ? sizes + " gives no carriagestart, the step time the carriage starts at"
            : sizes + "'s carriagestart, " + ticksandus(t->carriage.start) +
                  ", is not longer than the step time, " + ticksandus(t->ticks);
    errormsg("--accel: no ramp to sweep: %s (rollini set %s carriagestart=US)",
             why.c_str(), shellword(opts.record).c_str());
    return false;
  }
  return true;
}

namespace {

const travelsetup *run;  // the run in progress, for the live line
const char *direction;   // its move: "out" or "back"
int64_t round;           // its round, from 1
int32_t roundticks;      // the round's step time
int64_t roundaccel;      // the accel sweep's round's acceleration, steps/s^2

const char *stepsword(const travelsetup &t, int64_t n) {
  return t.half ? (n == 1 ? "half step" : "half steps")
                : (n == 1 ? "full step" : "full steps");
}

// The record the printed commands work on.
std::string recordword(const travelsetup &t) {
  return shellword(t.record.empty() ? recordfile : t.record);
}

// A motor's ramp for a move of steps at ticks a step, as the run's first
// lines say it: "Ramped from ... a step at ...,\nthe top after 70 full steps:
// 9260 full steps in 18.639 s, 1.48 x as fast as at the start\n"; "" without
// a ramp.
std::string rampedmove(const travelsetup &t, bool roller, int32_t ticks, int64_t steps) {
  const moveramp &m = roller ? t.roller : t.carriage;
  if (!rampsat(m, ticks)) {
    return "";
  }
  ramp r = rampmake(ticks, m.start, m.accel, timerhz);
  int64_t took = rampend(r, steps, steps);
  char times[100];
  std::snprintf(times, sizeof times, "%.3f s, %.2f x", double(took) / timerhz,
                double(steps) * m.start / double(took));
  return "Ramped " + rampsaid(m, t.sizes, roller) + ",\nthe top after " +
         std::to_string(r.steps) + " " + stepsword(t, r.steps) + ": " +
         std::to_string(steps) + " " + stepsword(t, steps) +
         (2 * r.steps > steps ? ", too short for it," : "") + " in " + times +
         " as fast as at the start\n";
}

// The live lines: the travel's round, its move and the steps made of the
// move's; the feed's increment and its steps.
void showtravel() {
  int width = static_cast<int>(std::to_string(run->steps).size());
  char line[200];
  if (run->sweep) {
    std::string at =
        run->accel ? accelsaid(double(roundaccel)) : plural(roundticks, "tick", "ticks");
    std::snprintf(line, sizeof line, "round %lld at %s: %-4s %*lld of %lld steps",
                  static_cast<long long>(round), at.c_str(), direction, width,
                  static_cast<long long>(movemade), static_cast<long long>(movetotal));
  } else {
    std::snprintf(line, sizeof line, "round %lld of %lld: %-4s %*lld of %lld steps",
                  static_cast<long long>(round), static_cast<long long>(run->rounds),
                  direction, width, static_cast<long long>(movemade),
                  static_cast<long long>(movetotal));
  }
  liveline(line);
}

void showfeed() {
  int64_t at = movemade / run->steps + 1;
  if (at > run->increments) {
    at = run->increments;
  }
  int width = static_cast<int>(std::to_string(movetotal).size());
  char line[200];
  std::snprintf(line, sizeof line, "increment %*lld of %lld: %*lld of %lld steps",
                static_cast<int>(std::to_string(run->increments).size()),
                static_cast<long long>(at), static_cast<long long>(run->increments),
                width, static_cast<long long>(movemade),
                static_cast<long long>(movetotal));
  liveline(line);
}

// A distance in millimetres as typed: digits with at most one decimal point,
// more than 0.
bool millimetres(const std::string &s) {
  if (s.empty() || s.size() > 20 ||
      s.find_first_not_of("0123456789.") != std::string::npos ||
      s.find('.') != s.rfind('.') || s.find_first_not_of(".") == std::string::npos) {
    return false;
  }
  return s.find_first_not_of("0.") != std::string::npos;
}

// Asks for a measured distance until one is typed or the answer is empty
// (the distance in mm, "" then); false when the question was cut short: a
// request or a stop signal. The end of the input skips.
bool askmm(const char *question, std::string *mm) {
  movequestion();
  int before = requestcount();
  bool ok = true;
  for (;;) {
    consoleout(question);
    std::string answer;
    if (!readanswer(&answer, before)) {
      ok = stopcame() == 0 && requestcount() == before;
      *mm = "";
      break;
    }
    *mm = trimmed(answer);
    if (mm->empty() || millimetres(*mm)) {
      break;
    }
    consoleout(
        ("'" + *mm + "' is not a distance in millimetres, such as 261.5\n").c_str());
  }
  moveresume();
  return ok;
}

// The same on a terminal, as the key prompts ask: one key, y or n, shown
// as typed with its line end; anything else asks again. What was typed
// after it (the Enter of a habit) is dropped, so that it stops no move.
char askmarkkey() {
  liveend();
  char yes = 0;
  for (;;) {
    consoleout("Back on the mark? [y/n] ");
    int c = movewaitkey();
    if (c < 0) {
      consoleout("\n");  // the line the question began
      break;
    }
    bool shown = c > ' ' && c < 127;
    consoleout(((shown ? std::string(1, static_cast<char>(c)) : "") + "\n").c_str());
    if (c == 'y' || c == 'Y' || c == 'n' || c == 'N') {
      yes = c == 'y' || c == 'Y' ? 'y' : 'n';
      break;
    }
    consoleout("Please answer y or n.\n");
  }
  while (yes != 0 && stopcame() == 0 && keypending() && readkey() >= 0) {
  }
  return yes;
}

// "Back on the mark?": 'y' or 'n', or 0 when the question was cut short or
// the input ended. On a terminal one key; from a pipe a line.
char askmark() {
  if (isatty(0)) {
    return askmarkkey();
  }
  movequestion();
  char yes = askyesno("Back on the mark? [y/n] ");
  moveresume();
  return yes;
}

// The step time to try after steps were lost at ticks: 90 % of its speed,
// in us for the record (rounded up) or in ticks for --step-time.
std::string longertime(const travelsetup &t, int32_t ticks) {
  if (t.recordus > 0) {
    int64_t us = ticks == t.ticks ? (int64_t{t.recordus} * 10 + 8) / 9 : slowerus(ticks);
    return std::to_string(us) + " us: rollini set " + recordword(t) +
           " carriagesteptime=" + std::to_string(us);
  }
  return "--step-time " + std::to_string((int64_t{ticks} * 10 + 8) / 9);
}

// The end after a stop at once: the run ended, where the carriage (or how
// far the roller) stands, and the status.
int stoppedatonce(const travelsetup &t) {
  moveend();
  int signo = stopcame();
  if (timer2isdead()) {
    errormsg("%s", timer2deadtext);
  }
  std::string where;
  if (t.feed) {
    where = "Feed stopped at once after " + std::to_string(rollerstepsmade) + " of " +
            std::to_string(t.increments * t.steps) +
            " roller steps; the coils are off.\n";
  } else if (carriageat == 0) {
    where = "Stopped at once: the carriage stands at its start; the coils are off.\n";
  } else {
    where = std::string("Stopped at once: the carriage stands ") +
            std::to_string(carriageat) + " " + stepsword(t, carriageat) +
            " out from its start; the coils are off.\n";
  }
  consoleout(where.c_str());
  return signo != 0 && signo != SIGINT ? 128 + signo : 1;
}

int feedrun(const travelsetup &t) {
  int64_t total = t.increments * t.steps;
  consoleout(("Feed: " + plural(t.increments, "increment", "increments") + " of " +
              std::to_string(t.steps) + " " + stepsword(t, t.steps) + ", " +
              plural(total, "roller step", "roller steps") + " at " +
              ticksandus(t.ticks) + " a step\n" + rampedmove(t, true, t.ticks, total))
                 .c_str());
  consoleout(isatty(0) ? "A key or Ctrl-C stops the roller.\n"
                       : "Ctrl-C stops the roller.\n");
  moveresult r = rollerby(total, t.ticks, 1);
  if (r == movestopped) {
    return stoppedatonce(t);
  }
  if (r == moveasked) {
    moveend();
    consoleout(("Feed stopped after " + std::to_string(rollerstepsmade) + " of " +
                plural(total, "roller step", "roller steps") + ".\n")
                   .c_str());
    return 1;
  }
  liveend();
  consoleout(("Feed done: " + plural(total, "roller step", "roller steps") + " at " +
              ticksandus(t.ticks) + " a step.\n")
                 .c_str());
  std::string mm;
  bool asked =
      askmm("Measure how far the paper moved, in millimetres (Enter skips): ", &mm);
  if (stopping()) {
    return stoppedatonce(t);
  }
  moveend();
  if (!asked) {
    consoleout("Feed ended without its distance.\n");
    return 1;
  }
  if (!mm.empty()) {
    consoleout(("To store the size of a roller step: rollini calibrate " + recordword(t) +
                " --roller " + std::to_string(total) + "," + mm + "\n")
                   .c_str());
  }
  return consolelost() ? 1 : 0;
}

// The next round's step time in the sweep: 90 % of ticks to the nearest
// tick (halves up), but at least a tick shorter, and never below 1 tick.
int32_t nextticks(int32_t ticks) {
  int64_t next = (int64_t{ticks} * 9 + 5) / 10;
  if (next >= ticks) {
    next = ticks - 1;
  }
  return static_cast<int32_t>(next < 1 ? 1 : next);
}

// The acceleration to try after steps were lost at accel steps/s^2: 80 %
// of it, as a command.
std::string loweraccel(const travelsetup &t, int64_t accel) {
  int64_t a = accel * 4 / 5 > 0 ? accel * 4 / 5 : 1;
  return std::to_string(a) + " steps/s^2: rollini set " + recordword(t) +
         " carriageaccel=" + std::to_string(a);
}

// The end of the accel sweep's text, after its rounds: what passed and the
// acceleration to store. first is its first round's, lastpassed the last
// that passed (0 for none); shortest when that one reaches the top after
// the first step.
std::string accelstore(const travelsetup &t, int64_t first, int64_t lastpassed,
                       bool shortest) {
  if (lastpassed == 0 && first > lowestaccel(t.carriage.start, t.ticks, t.steps)) {
    return "No acceleration passed: sweep again from a lower one, such as " +
           loweraccel(t, first) + "\n";
  }
  if (lastpassed == 0) {
    // 90 % of the start's speed, in us rounded up.
    int64_t us = (int64_t(t.sizes.carriageramp.startus) * 10 + 8) / 9;
    return "No acceleration passed, not even the lowest with which a move of the span "
           "reaches\nthe top: try a longer start step time, such as " +
           std::to_string(us) + " us: rollini set " + recordword(t) +
           " carriagestart=" + std::to_string(us) + "\n";
  }
  int64_t keep = lastpassed * 9 / 10 > 0 ? lastpassed * 9 / 10 : 1;
  std::string text;
  if (shortest) {
    text += "At " + accelsaid(double(lastpassed)) +
            " the carriage is at the top after its first step: no higher acceleration\n"
            "changes its moves.\n";
  }
  std::string mm;
  if (t.sizes.carriage != 0) {
    mm = " (" + mmtext(uint64_t(keep) * t.sizes.carriage) + " mm/s^2)";
  }
  return text + "The highest acceleration that passed: " + accelsaid(double(lastpassed)) +
         ".\nRecommended, at 90 % of it: " + accelsaid(double(keep)) + mm +
         "; to store it:\n  rollini set " + recordword(t) +
         " carriageaccel=" + std::to_string(keep) + "\n";
}

int travelrunning(const travelsetup &t) {
  std::string steps = std::to_string(t.steps) + " " + stepsword(t, t.steps);
  int64_t accel = 0, firstaccel = 0, lastaccel = 0;
  if (t.accel) {
    double given = t.carriage.accel;
    firstaccel = given > 0 ? std::llround(given < 1 ? 1 : given)
                           : lowestaccel(t.carriage.start, t.ticks, t.steps);
    accel = firstaccel;
    consoleout(("Sweep: rounds of " + steps + " out and back at " + ticksandus(t.ticks) +
                " a step, ramped\nfrom " + ticksandus(t.carriage.start) +
                ", the first at " + accelsaid(double(accel)) +
                ", each next one at 125 % of\nthe acceleration before\n")
                   .c_str());
  } else if (t.sweep) {
    consoleout(("Sweep: rounds of " + steps + " out and back, the first at " +
                ticksandus(t.ticks) +
                " a step,\neach next one at 90 % of the step time before\n")
                   .c_str());
    if (rampsat(t.carriage, t.ticks)) {
      consoleout(("Ramped " + rampsaid(t.carriage, t.sizes, false) + " in every round\n")
                     .c_str());
    }
  } else {
    consoleout(("Travel: " + plural(t.rounds, "round", "rounds") + " of " + steps +
                " out and back at " + ticksandus(t.ticks) + " a step\n" +
                rampedmove(t, false, t.ticks, t.steps))
                   .c_str());
  }
  consoleout("The carriage starts where it stands: on its mark at the baseline.\n");
  consoleout(isatty(0) ? "A key or Ctrl-C brings it back there and ends the test; a "
                         "second one stops it at once.\n"
                       : "Ctrl-C brings it back there and ends the test; a second one "
                         "stops it at once.\n");
  int32_t ticks = t.ticks, lastpassed = 0;
  std::string mm;
  bool early = false, shortest = false;
  for (round = 1; t.sweep || round <= t.rounds; round++) {
    roundticks = ticks;
    roundaccel = accel;
    if (t.accel) {
      moveramps({t.carriage.start, double(accel)}, t.roller);
    }
    direction = "out";
    moveresult r = carriageto(t.steps, ticks, 1);
    if (r == movestopped) {
      return stoppedatonce(t);
    }
    if (r == movedone && round == 1 && t.measure) {
      liveend();
      consoleout(("The carriage stands " + steps + " out from its start.\n").c_str());
      askmm("Measure how far it moved, in millimetres (Enter skips): ", &mm);
      if (stopping()) {
        return stoppedatonce(t);
      }
    }
    direction = "back";
    r = carriageto(0, ticks, 2);
    if (r != movedone) {
      return stoppedatonce(t);
    }
    if (requestcount() > 0) {
      early = true;
      break;
    }
    if (!t.sweep) {
      continue;
    }
    liveend();
    consoleout(
        ("Round " + std::to_string(round) + " done at " +
         (t.accel ? accelsaid(double(accel)) + ".\n" : ticksandus(ticks) + " a step.\n"))
            .c_str());
    char answer = askmark();
    if (stopping()) {
      return stoppedatonce(t);
    }
    if (answer == 0) {
      early = true;
      break;
    }
    if (answer == 'n') {
      break;
    }
    lastpassed = ticks;
    lastaccel = accel;
    if (t.accel) {
      // Once the top comes after the first step, no more is to be had.
      if (rampmake(ticks, t.carriage.start, double(accel), timerhz).steps <= 1 ||
          accel >= int64_t(rampmaxaccel)) {
        shortest = true;
        break;
      }
      accel = std::min(nextaccel(accel), int64_t(rampmaxaccel));
      continue;
    }
    if (ticks == 1) {
      shortest = true;
      break;
    }
    ticks = nextticks(ticks);
  }
  if (round > t.rounds && !t.sweep) {
    round = t.rounds;  // all done: the live line's last is the last round's
  }
  int64_t rounds = round;
  moveend();
  std::string made =
      std::to_string(carriagestepsmade) + " " + stepsword(t, carriagestepsmade);
  std::string at;
  if (t.accel) {
    at = rounds > 1 ? "from " + std::to_string(firstaccel) + " to " +
                          accelsaid(double(roundaccel)) + "."
                    : "at " + accelsaid(double(roundaccel)) + ".";
  } else {
    at = (t.sweep && rounds > 1 ? "from " + std::to_string(t.ticks) + " to " +
                                      plural(roundticks, "tick", "ticks")
                                : "at " + ticksandus(roundticks)) +
         " a step.";
  }
  std::string what = t.sweep ? "Sweep" : "Travel";
  std::string text;
  if (early) {
    text = what + " ended early in round " + std::to_string(rounds) + ": " + made + " " +
           at + "\n";
  } else {
    text = what + " done: " + plural(rounds, "round", "rounds") + ", " + made + " " + at +
           "\n";
  }
  text += "The carriage has come back to where it started.\n";
  if (!t.sweep || early) {
    text += (t.accel ? "Look at it: on its mark, it lost no step at this acceleration.\n"
                       "Off its mark, it lost steps: try a lower one, such as " +
                           loweraccel(t, roundaccel)
                     : "Look at it: on its mark, it lost no step at this step time.\n"
                       "Off its mark, it lost steps: try a longer one, such as " +
                           longertime(t, roundticks)) +
            "\n";
  } else if (t.accel) {
    text += accelstore(t, firstaccel, lastaccel, shortest);
  } else if (lastpassed == 0) {
    text += "No step time passed: sweep again from a longer one, such as " +
            longertime(t, t.ticks) + "\n";
  } else {
    int64_t us = slowerus(lastpassed);
    if (us > 1000000000) {
      us = 1000000000;  // the record's largest
    }
    if (shortest) {
      text += "1 tick is the shortest step time.\n";
    }
    text += "The last step time that passed: " + ticksandus(lastpassed) +
            " a step.\nRecommended, at 90 % of its speed: " + std::to_string(us) +
            " us a step; to store it:\n  rollini set " + recordword(t) +
            " carriagesteptime=" + std::to_string(us) + "\n";
  }
  if (!mm.empty()) {
    text +=
        "If the carriage is back on its mark, store the size of its step:\n"
        "  rollini calibrate " +
        recordword(t) + " --carriage " + std::to_string(t.steps) + "," + mm + "\n";
  }
  consoleout(text.c_str());
  return early || consolelost() ? 1 : 0;
}

}  // namespace

int travelrun(const travelsetup &t) {
  run = &t;
  // A step time rollini check would call a slip of units in the record,
  // said before the motor moves.
  std::string slip = steptimeslip("the step time", t.ticks);
  if (!slip.empty()) {
    errormsg("warning: %s", slip.c_str());
  }
  movesetup s = {t.half, isatty(0) != 0, isatty(1) != 0, t.feed ? showfeed : showtravel,
                 0,      t.carriage,     t.roller};
  movebegin(s);
  return t.feed ? feedrun(t) : travelrunning(t);
}
