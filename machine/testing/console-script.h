// The scripted console for tests: question input from a string, keys that
// become pending at chosen times of the simulated PC's virtual clock (a test
// for a key taking a chosen time), and a
// stop signal and a pause (Ctrl-Z and fg) at chosen times, and output that
// fails from a chosen write on; output is collected in a string.
#ifndef MACHINE_TESTING_CONSOLE_SCRIPT_H_
#define MACHINE_TESTING_CONSOLE_SCRIPT_H_

#include <cstdint>
#include <string>
#include <vector>

struct scriptkey {
  int64_t after;      // ticks after the previous key read (or the tests' start)
  std::string chars;  // what the key delivers
};

struct scriptread {
  int64_t tick;
  int c;
};

struct scriptstate {
  std::string input;  // the answers to the questions
  size_t inputpos;
  int pushback;
  std::vector<scriptkey> keys;
  int64_t keytestticks;  // what a test for a key takes on the virtual clock
  size_t keynext;        // the key now due or coming
  size_t charnext;       // next character of that key
  int64_t keybase;       // tick the next key's delay counts from
  bool testmode;         // between consoletests and consolerestore
  int64_t testsstart;    // tick of consoletests, -1 before
  int64_t signaltick;    // a stop signal arrives at the first console call at or after
  int signalno;          // 0: none
  int64_t pausetick;     // a pause at the first test for a key at or after, -1: none
  int64_t pauseticks;    // how long the pause keeps the process stopped
  std::vector<int64_t> pauses;  // ticks at which a pause was carried out
  int failwrite;                // the write (from 0) from which output fails, -1: none
  int writes;                   // writes that succeeded
  bool lost;                    // a write failed
  std::string output;
  std::vector<scriptread> reads;
};

extern scriptstate script;

// Empties the script: no input, no keys, no signal.
void scriptreset();

#endif  // MACHINE_TESTING_CONSOLE_SCRIPT_H_
