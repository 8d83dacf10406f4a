// The scripted console (console-script.h). When all keys have been read,
// input has ended and a key counts as pending, as on a pipe.
#include "console-script.h"

#include "console.h"
#include "signals.h"
#include "simpc.h"

scriptstate script;
static bool (*inputcut)() = nullptr;

void scriptreset() {
  script = scriptstate();
  script.pushback = -1;
  script.testsstart = -1;
  script.pausetick = -1;
  script.failwrite = -1;
}

bool consoleopen() {
  return true;
}

static void scriptsignal() {
  if (script.signalno != 0 && stopcame() == 0 && simticks() >= script.signaltick) {
    signalsnote(script.signalno);
  }
}

void consoleout(const char *text) {
  if (script.failwrite >= 0 && script.writes >= script.failwrite) {
    script.lost = true;
    return;
  }
  script.writes++;
  script.output += text;
}

bool consolelost() {
  return script.lost;
}

void consolecutinput(bool (*cut)()) {
  inputcut = cut;
}

int consolegetc() {
  scriptsignal();
  if (stopcame() != 0 || (inputcut != nullptr && inputcut())) {
    return -1;
  }
  if (script.pushback >= 0) {
    int c = script.pushback;
    script.pushback = -1;
    return c;
  }
  if (script.inputpos >= script.input.size()) {
    return -1;
  }
  return static_cast<unsigned char>(script.input[script.inputpos++]);
}

void consoleungetc(int c) {
  script.pushback = c;
}

void consoletests() {
  script.testmode = true;
  script.testsstart = simticks();
  script.keybase = script.testsstart;
}

void consolerestore() {
  script.testmode = false;
}

void consolesuspend() {}

void consoleresume() {}

static bool keydue() {
  if (script.keynext >= script.keys.size()) {
    return true;  // input has ended
  }
  if (script.charnext > 0) {
    return true;  // the rest of a key already pressed
  }
  return simticks() >= script.keybase + script.keys[script.keynext].after;
}

// The pause as the terminal console carries it out, the process stopped
// for pauseticks of the virtual clock.
static void scriptpause() {
  if (script.pausetick < 0 || simticks() < script.pausetick) {
    return;
  }
  script.pausetick = -1;
  script.pauses.push_back(simticks());
  signalspauseaction(true);
  sim.now += script.pauseticks;
  signalspauseaction(false);
}

bool keypending() {
  scriptpause();
  scriptsignal();
  bool key = keydue() || stopcame() != 0;
  sim.now += script.keytestticks;  // the answer is as of the test's start
  return key;
}

int readkey() {
  scriptsignal();
  int c = -1;
  if (script.keynext < script.keys.size() && keydue()) {
    const scriptkey &k = script.keys[script.keynext];
    c = static_cast<unsigned char>(k.chars[script.charnext++]);
    if (script.charnext >= k.chars.size()) {
      script.keynext++;
      script.charnext = 0;
    }
    script.keybase = simticks();
  }
  script.reads.push_back({simticks(), c});
  return c;
}
