// The machine's sizes, kept once beside its record: how far one carriage step
// and one roller step move, and how wide the punch's hole is, in
// millimetres; and the paper it punches: its width, and the blank paper
// before the song (the leader) and after it (the trailer). The record holds
// steps and microseconds only; these turn its steps into lengths. They are a
// small text file named after the record ("roll.ini" gives "roll.mm"; a name
// without ".ini" gets ".mm" added), in the text form's "key = value" lines:
//
//   carriagemm = 0.0282
//   rollermm = 0.03
//   holemm = 1.8
//   paperwidth = 285.75mm
//   leader = 300mm
//   held = yes
//   sustainhole = 1
//
// the punch's line on the parallel port's control register:
//
//   punchline = 17
//   punchactive = high
//   releasetime = 8000us
//
// (the connector pin, one of 1, 14, 16 and 17; the level that fires the
// punch, high or low; the time the punch needs to leave the paper before the
// carriage or the roller moves, in microseconds); how its rolls play:
// whether a note is held (a chain of punches from its note-on to its
// note-off, for a player piano or an organ) or struck (a punch, for a music
// box), and the holes of the sustain and the soft pedal; and, for each
// motor, its speed ramp (ramp/ramp.h): the step time it starts and stops at,
// in microseconds, and its acceleration, in mm/s^2 or steps/s^2 (a step of
// the machine, as the record counts them):
//
//   carriagestart = 3000us
//   carriageaccel = 28.2mm/s^2
//
// Each key may be left out, and then that size is unknown (the paper's
// width is then the carriage movement limit, the leader and the trailer
// none; no punch line, a punch active high, no release time; notes
// struck, no pedal hole; a motor without both its start and its
// acceleration not ramped); no file means no size is known. Comments and
// blanks as in the text form. A value is a decimal number of millimetres
// above 0 and at most 1000 with at most nine decimals, kept as picometres
// (10^-9 mm), so every figure made from them is exact; a length of paper
// may carry its unit, "mm", and the leader and the trailer may be 0. The
// file is saved as the record is, whole, under the record's lock.
#ifndef RECORD_SIZES_H_
#define RECORD_SIZES_H_

#include <cstdint>
#include <string>

#include "atomicfile.h"

const uint64_t picometres = 1000000000;  // in a millimetre
const uint64_t sizemaxmm = 1000;         // the largest size

// A motor's speed ramp as the sizes file gives it.
struct sizeramp {
  uint64_t startus = 0;  // the step time it starts and stops at; 0: none
  uint64_t accel = 0;    // its acceleration in 10^-9 of its unit; 0: none
  bool mm = false;       // the unit: mm/s^2, else steps/s^2
};

// In picometres; 0 when unknown. Then how the rolls play, and the motors'
// ramps.
struct machinesizes {
  uint64_t carriage = 0;  // a carriage step
  uint64_t roller = 0;    // a roller step
  uint64_t hole = 0;      // the punch's hole, across
  uint64_t paper = 0;     // the paper's width; 0: as far as the carriage goes
  uint64_t leader = 0;    // blank paper before the song's first increment
  uint64_t trailer = 0;   // and after its last
  // The punch's line: its pin (0: none), 1 when it fires at the low level,
  // and its release time in microseconds.
  uint64_t punchline = 0;
  uint64_t punchlow = 0;
  uint64_t releaseus = 0;
  int held = 0;         // 1: notes held, not struck
  int sustainhole = 0;  // the hole of the sustain pedal (controller 64); 0 for none
  int softhole = 0;     // of the soft pedal (controller 67)
  sizeramp carriageramp, rollerramp;
};

const char carriagekey[] = "carriagemm", rollerkey[] = "rollermm", holekey[] = "holemm";
const char paperkey[] = "paperwidth", leaderkey[] = "leader", trailerkey[] = "trailer";
const char punchlinekey[] = "punchline", punchactivekey[] = "punchactive",
           releasekey[] = "releasetime";

// What a key's value is: millimetres, but for the punch's keys.
enum sizeform {
  sizemm,     // millimetres (a length of paper: see sizekey's length)
  sizepin,    // a pin of the control register: 1, 14, 16 or 17
  sizelevel,  // high (0) or low (1)
  sizeus,     // a whole number of microseconds, "us" after it or not
};

// The keys of the sizes file, in the order the file has them.
struct sizekey {
  const char *key;
  uint64_t machinesizes::*size;
  bool length;  // a length of paper: "mm" may follow its number, and is written
  bool zero;    // 0 is taken, and is the same as the key left out
  sizeform form = sizemm;
};
const sizekey sizekeys[] = {
    {carriagekey, &machinesizes::carriage, false, false},
    {rollerkey, &machinesizes::roller, false, false},
    {holekey, &machinesizes::hole, false, false},
    {paperkey, &machinesizes::paper, true, false},
    {leaderkey, &machinesizes::leader, true, true},
    {trailerkey, &machinesizes::trailer, true, true},
    {punchlinekey, &machinesizes::punchline, false, false, sizepin},
    {punchactivekey, &machinesizes::punchlow, false, true, sizelevel},
    {releasekey, &machinesizes::releaseus, false, true, sizeus},
};

// The largest release time, in microseconds: as the record's times.
const uint64_t releasemaxus = 1000000000;

// The key named key, or nullptr.
const sizekey *sizekeynamed(const std::string &key);

// The value v of key k as the file writes it: "0.0282", "300mm", "17",
// "low", "8000us".
std::string sizevaluetext(const sizekey &k, uint64_t v);

// The punch's line of s in words, as the programs show it: "pin 17, active
// high, release time 8000 us"; "no punch line" without one.
std::string punchlinetext(const machinesizes &s);
const int sizekeycount = sizeof sizekeys / sizeof sizekeys[0];

// The keys that are no lengths, in the order the file has them after the
// lengths (before the ramps): a yes or a no, or a hole's number (1 to 128; 0, the same as
// the key left out, for none). The value 0 is not written.
enum settingform { sizeyesno, sizehole };
const char heldkey[] = "held", sustainkey[] = "sustainhole", softkey[] = "softhole";
struct sizesetting {
  const char *key;
  int machinesizes::*value;
  settingform form;
};
const sizesetting sizesettings[] = {
    {heldkey, &machinesizes::held, sizeyesno},
    {sustainkey, &machinesizes::sustainhole, sizehole},
    {softkey, &machinesizes::softhole, sizehole},
};
const int sizesettingcount = sizeof sizesettings / sizeof sizesettings[0];

// The setting of that key, or nullptr.
const sizesetting *sizesettingnamed(const std::string &key);

// Reads the value of setting k, as its line has it ("yes", "no"; "89"), into
// *v. False, with why ("\"maybe\": yes or no", after the key's name), when
// it is none.
bool readsizesetting(const sizesetting &k, const std::string &text, int *v,
                     std::string *why);

// The value v of setting k as the file has it: "yes", "no", "89", "0".
std::string sizesettingtext(const sizesetting &k, int v);

// The keys of the ramps, after the sizes and the settings in the file: a
// start step time in whole microseconds ("3000", "3000us") up to
// 1,000,000,000, an acceleration a decimal number with at most nine decimals up to
// 1,000,000,000, in mm/s^2 (which needs that motor's step size in the same
// file) or steps/s^2 (the unit when none is given; "s2" for "s^2" too); 0
// is the same as the key left out.
const uint64_t rampmaxus = 1000000000, rampmaxaccel = 1000000000;
struct rampkey {
  const char *key;
  sizeramp machinesizes::*ramp;
  bool accel;  // the acceleration, else the start
  bool roller;
};
inline const rampkey rampkeys[] = {
    {"carriagestart", &machinesizes::carriageramp, false, false},
    {"rollerstart", &machinesizes::rollerramp, false, true},
    {"carriageaccel", &machinesizes::carriageramp, true, false},
    {"rolleraccel", &machinesizes::rollerramp, true, true},
};
const int rampkeycount = sizeof rampkeys / sizeof rampkeys[0];

// The ramp key named key, or nullptr.
const rampkey *rampkeynamed(const std::string &key);

// Reads the value of the ramp key k as the file or rollini set gives it into
// *r (its start, or its acceleration and unit). False, with why ("\"3ms\":
// not a step time in microseconds (such as 3000 or 3000us)", after the
// key's name), when it is none.
bool readramp(const rampkey &k, const std::string &text, sizeramp *r, std::string *why);

// The value of k in r as the file writes it ("3000us", "28.2mm/s^2",
// "1000steps/s^2"), and as a report shows it ("3000 us", "28.2 mm/s^2").
std::string ramptext(const rampkey &k, const sizeramp &r);
std::string rampwords(const rampkey &k, const sizeramp &r);

// A motor's acceleration in steps/s^2 with the sizes s (the carriage's, or
// the roller's): 0 when it has none, or when it is in mm/s^2 and that
// motor's step size is unknown.
double sizesaccel(const machinesizes &s, bool roller);

// A sizes file holds a few short lines; a longer one is no sizes file.
const size_t sizeslimit = 4096;

// The sizes file of the record at path: "roll.mm" beside "roll.ini".
std::string sizespath(const char *record);

// Reads a size: a decimal number of millimetres, digits with at most one
// point and at most nine decimals after it, nothing else, into *pm:
// mmok for one above 0 and at most 1000 mm; mmzero for 0; mmpast for more
// than 1000 mm; mmbad for anything else (a sign included). *pm is set only
// on mmok.
enum mmread { mmok, mmzero, mmpast, mmbad };
mmread readmm(const std::string &text, uint64_t *pm);

// What is wrong with a size given as text, which readmm does not take, as a
// message names it after the size's name: "-0.5: a size must be above 0",
// "1200: at most 1000 mm", "\"x\": not millimetres (such as 0.05, with at
// most nine decimals)".
std::string mmfault(const std::string &text);

// Picometres as millimetres in decimals, without trailing zeros: "0.05".
std::string mmtext(uint64_t pm);

// Reads the value of the sizes file's key k, as its line has it, into *pm:
// for a length, "mm" may follow the number (blanks between); for one that
// takes 0, 0 is read too; a pin, a level or a time as sizeform has it.
// False, with why ("0: a size must be above 0", after the key's name), when
// it is none.
bool readsize(const sizekey &k, const std::string &text, uint64_t *pm, std::string *why);

// The file's text for s: a comment naming record on one line, then the
// known sizes.
std::string sizestext(const machinesizes &s, const char *record);

enum sizesresult {
  sizesok,   // read, or no file (then every size is unknown)
  sizesbad,  // why says why, in one line naming the file
};

// The sizes file as found.
struct sizesfile {
  std::string path;  // sizespath() of the record's file
  bool exists;
  filestamp stamp;  // when it exists, as it was read
};

// Reads the sizes file of the record at record (the file the record's save
// replaces: the record's name, or what a symbolic link of that name points
// to) into *s and *f. Only a regular file is read, never opened when it is
// anything else; a symbolic link is followed, but not to a missing file, to
// the record itself or to its lock. A file longer than 4096 bytes, or one
// whose text is malformed (an acceleration in mm/s^2 without its motor's
// step size among them), is sizesbad, why naming the line ("roll.mm:2:
// unknown key \"speed\"").
sizesresult loadsizes(const char *record, machinesizes *s, sizesfile *f,
                      std::string *why);

// Whether the sizes file f, as loaded, can be replaced: one that exists must
// be writable and have no other hard link. Empty, or why not in one line.
std::string whynosavesizes(const sizesfile &f);

// Saves s into the sizes file f of record, as the record is saved: a new file
// that replaces the old one only if it is still the one loaded (or, when
// there was none, only if there still is none; root's then gets the
// record's owner and group), each temporary's name noted in the record's
// lock, which the caller holds. Results as savefile's.
saveresult savesizes(const sizesfile &f, const machinesizes &s, const char *record,
                     int *stopsignal);

#endif  // RECORD_SIZES_H_
