// Sizes on the machine and values with their units. The record keeps steps
// and microseconds; the machine's sizes (record/sizes.h) turn steps into
// millimetres, kept to the picometre (10^-9 mm). A value typed outside the
// editor's dialogue (rollini new, set, import's text) may carry its unit:
// times in us (the default), ms or s; positions and the roller's steps in
// steps (the default), mm or in (25.4 mm); the increment's time also as the
// paper's speed, mm/s, or as a player piano's tempo, tempoN (N x 0.508
// mm/s: tempo 70 is 35.56 mm/s). Every conversion is exact, rounded once to
// the field's whole unit.
#ifndef ROLLINI_UNITS_H_
#define ROLLINI_UNITS_H_

#include <cstdint>
#include <string>

#include "midi.h"
#include "settings.h"
#include "sizes.h"

const uint64_t planmaxmm = sizemaxmm;  // the largest step

struct planscale {
  bool given = false;
  uint64_t carriage = 0;  // picometres per carriage step
  uint64_t roller = 0;    // picometres per roller step
};

// Reads "C,R", two decimal numbers of millimetres above 0 and at most 1000
// with at most nine decimals (or of inches, "0.001in"), into mm.
bool planparsemm(const char *text, planscale *mm);

// A length typed in inches, a decimal number and "in" ("0.0625in", "1 in"),
// as millimetres exactly, in decimals without trailing zeros ("1.5875"),
// for a reader of millimetres; false (*mm untouched) for any other text.
bool inchesasmm(const std::string &text, std::string *mm);

// picometres as millimetres in decimals, no trailing zeros: "0.05".
std::string planmm(uint64_t picometres);

// The sizes a command works with: those of the sizes file, with --mm C,R in
// place of its carriage and roller steps when given.
machinesizes withmm(const machinesizes &file, const planscale &mm);

// What a setting's value may be typed in.
enum valuekind {
  plainvalue,      // a whole number: the port, the channel, the count, a note
  timevalue,       // us (the default), ms or s
  incrementvalue,  // a time, or the paper's speed in mm/s or as tempoN
  carriagevalue,   // carriage steps (the default), mm or in
  rollervalue,     // roller steps (the default), mm or in
};

valuekind kindof(const setting &s);

// The units of kind as a message lists them: "us, ms or s; none is us".
std::string unitsof(valuekind kind);

enum valueunit {
  unitnone,
  unitus,
  unitms,
  unitsec,
  unitsteps,
  unitmm,
  unitin,
  unitmmps,
  unittempo,  // tempoN: the number is N
};

// A value as typed: sign, digits / 10^places, and its unit.
struct typedvalue {
  std::string text;
  bool negative = false;
  midiwide digits = 0;
  int places = 0;
  bool huge = false;  // more than 10^12 before its point: no field holds it
  valueunit unit = unitnone;
};

// Reads text, a value for the setting key of kind: an optional sign, a
// decimal number (for a plainvalue a whole one), then, after any blanks, a
// unit that kind takes, or none; for an incrementvalue also "tempo" and,
// after any blanks, a decimal number. Returns false with why (no line end):
// "bad number \"abc\" for baseline", "punchtime \"2min\": unknown unit \"min\"
// (us, ms or s; none is us)", "punchtime \"0.0000000001s\": more than nine
// decimals".
bool readtyped(const std::string &text, valuekind kind, const std::string &key,
               typedvalue *v, std::string *why);

// Whether v needs the record's roller steps (a speed).
inline bool needsrollersteps(const typedvalue &v) {
  return v.unit == unitmmps || v.unit == unittempo;
}

// v in the field's own whole units (steps or microseconds), rounded to the
// nearest (halves away from 0), with sizes for a length or a speed and the
// record's rollersteps for a speed. sizesname names the sizes file in the
// message for one that is unknown. Returns false with why for a size that is
// unknown, a speed of 0 or below, or a speed with rollersteps below 1.
// *value is held at +-2^40 beyond which no field holds it; *note, when
// rounding changes the value by more than 1 %, says so: "0.05mm is 1.773
// carriage steps, rounded to 2 (12.8 % more)"; else empty. Both texts start
// with the value as typed, for the caller to put the key before.
bool convertvalue(const typedvalue &v, valuekind kind, const machinesizes &sizes,
                  const char *sizesname, int64_t rollersteps, int64_t *value,
                  std::string *note, std::string *why);

// A value convertvalue gave, as a message quotes it: the number, or for one
// held at 2^40 "more than 1099511627776" ("less than -1099511627776"), which
// is not the value converted.
std::string convertedtext(int64_t v);

// Whether rounding a value of exactly of changed it by off, more than 1 %.
inline bool roundedoff(midiwide off, midiwide of) {
  return of != 0 && 100 * off > of;
}

// off of of as a percentage with one decimal: "12.8 %".
std::string percentoff(midiwide off, midiwide of);

// A position v (a carriagevalue that convertvalue takes) exactly, as
// *n / (10^9 x pm) carriage steps, pm the size of a carriage step (1 when
// unknown, for a v in steps): so that positions made of several such
// values are rounded once. *n is below 2^112 for any v.
midiwide carriagefraction(const typedvalue &v, uint64_t pm);

// steps of pm picometres each as millimetres with that many decimals,
// rounded to the nearest (halves away from 0): "11.28", "-0.50".
std::string steplength(int64_t steps, uint64_t pm, int places);

// The paper's speed when an increment of rollersteps roller steps of pm
// picometres each takes us microseconds, in mm/s with two decimals; and as a
// player-piano tempo, N/10 feet a minute (tempo 70 is 35.56 mm/s), with one.
// Both need rollersteps and us above 0.
std::string speedmmps(int64_t rollersteps, uint64_t pm, int64_t us);
std::string speedtempo(int64_t rollersteps, uint64_t pm, int64_t us);

#endif  // ROLLINI_UNITS_H_
