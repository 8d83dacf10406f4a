#include "travel.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "console.h"
#include "errormsg.h"
#include "hardware.h"
#include "move.h"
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

bool travelprepare(const steptestoptions &opts, travelsetup *t) {
  *t = travelsetup();
  t->feed = opts.feed > 0;
  t->rounds = opts.rounds;
  t->increments = opts.feed;
  t->half = opts.half;
  t->measure = opts.measure;
  t->sweep = opts.sweep;
  t->record = opts.record;
  t->steps = opts.steps;
  t->ticks = opts.steptime;
  if (!opts.record.empty()) {
    unsigned char rec[recordsize];
    recordtimes times;
    std::string why;
    int32_t base = 0, limit = 0, rollsteps = 0;
    bool ok = readrecordbytes(opts.record.c_str(), rec, &times, &why);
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
  return true;
}

namespace {

const travelsetup *run;  // the run in progress, for the live line
const char *direction;   // its move: "out" or "back"
int64_t round;           // its round, from 1
int32_t roundticks;      // the round's step time

const char *stepsword(const travelsetup &t, int64_t n) {
  return t.half ? (n == 1 ? "half step" : "half steps")
                : (n == 1 ? "full step" : "full steps");
}

// The record the printed commands work on.
std::string recordword(const travelsetup &t) {
  return shellword(t.record.empty() ? recordfile : t.record);
}

// The live lines: the travel's round, its move and the steps made of the
// move's; the feed's increment and its steps.
void showtravel() {
  int width = static_cast<int>(std::to_string(run->steps).size());
  char line[200];
  if (run->sweep) {
    std::snprintf(line, sizeof line, "round %lld at %s: %-4s %*lld of %lld steps",
                  static_cast<long long>(round),
                  plural(roundticks, "tick", "ticks").c_str(), direction, width,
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

// One line of an answer, without its line end: false when nothing came (the
// input ended, a request or a stop signal cut the wait). Input that is not a
// terminal, which echoes nothing, is printed as if typed; on a terminal a
// question cut short gets its line end.
bool readanswer(std::string *answer, int before) {
  answer->clear();
  bool got = true;
  for (;;) {
    int c = consolegetc();
    if (c < 0) {
      got = !answer->empty() && stopcame() == 0 && requestcount() == before;
      break;
    }
    if (c == '\n') {
      break;
    }
    *answer += static_cast<char>(c);
  }
  if (stopcame() == 0 && !isatty(0)) {
    consoleout((*answer + "\n").c_str());
  } else if (stopcame() == 0 && !got) {
    consoleout("\n");  // the line the terminal did not end
  }
  return got;
}

std::string trimmed(const std::string &s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) {
    return "";
  }
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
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
  int before = requestcount();
  char yes = 0;
  for (;;) {
    consoleout("Back on the mark? [y/n] ");
    std::string answer;
    if (!readanswer(&answer, before)) {
      break;
    }
    std::string a = trimmed(answer);
    if (a == "y" || a == "Y" || a == "yes" || a == "Yes" || a == "YES") {
      yes = 'y';
      break;
    }
    if (a == "n" || a == "N" || a == "no" || a == "No" || a == "NO") {
      yes = 'n';
      break;
    }
    consoleout("Please answer y or n.\n");
  }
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
              ticksandus(t.ticks) + " a step\n")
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

int travelrunning(const travelsetup &t) {
  std::string steps = std::to_string(t.steps) + " " + stepsword(t, t.steps);
  if (t.sweep) {
    consoleout(("Sweep: rounds of " + steps + " out and back, the first at " +
                ticksandus(t.ticks) +
                " a step,\neach next one at 90 % of the step time before\n")
                   .c_str());
  } else {
    consoleout(("Travel: " + plural(t.rounds, "round", "rounds") + " of " + steps +
                " out and back at " + ticksandus(t.ticks) + " a step\n")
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
    consoleout(("Round " + std::to_string(round) + " done at " + ticksandus(ticks) +
                " a step.\n")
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
  std::string at = t.sweep && rounds > 1 ? "from " + std::to_string(t.ticks) + " to " +
                                               plural(roundticks, "tick", "ticks")
                                         : "at " + ticksandus(roundticks);
  std::string what = t.sweep ? "Sweep" : "Travel";
  std::string text;
  if (early) {
    text = what + " ended early in round " + std::to_string(rounds) + ": " + made + " " +
           at + " a step.\n";
  } else {
    text = what + " done: " + plural(rounds, "round", "rounds") + ", " + made + " " + at +
           " a step.\n";
  }
  text += "The carriage has come back to where it started.\n";
  if (!t.sweep || early) {
    text +=
        "Look at it: on its mark, it lost no step at this step time.\n"
        "Off its mark, it lost steps: try a longer one, such as " +
        longertime(t, roundticks) + "\n";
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
                 0};
  movebegin(s);
  return t.feed ? feedrun(t) : travelrunning(t);
}
