// The scripted console (console-script.h). When all keys have been read,
// input has ended and a key counts as pending, as on a pipe.
#include "console-script.h"

#include "console.h"
#include "signals.h"
#include "simpc.h"

scriptstate script;

void scriptreset() {
  script = scriptstate();
  script.pushback = -1;
  script.testsstart = -1;
}

static void scriptsignal() {
  if (script.signalno != 0 && !stopsignal && simticks() >= script.signaltick) {
    stopsignal = script.signalno;
  }
}

void consoleout(const char *text) {
  script.output += text;
}

int consolegetc() {
  scriptsignal();
  if (stopsignal) {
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

static bool keydue() {
  if (script.keynext >= script.keys.size()) {
    return true;  // input has ended
  }
  if (script.charnext > 0) {
    return true;  // the rest of a key already pressed
  }
  return simticks() >= script.keybase + script.keys[script.keynext].after;
}

bool keypending() {
  scriptsignal();
  return keydue() || stopsignal;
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
