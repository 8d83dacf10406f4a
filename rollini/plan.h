// What a song will punch on a roll: the increment and the hole of each
// note-on, the notes the roll cannot play, the holes struck twice in one
// increment or again too soon, the roll's length and the machine's time.
#ifndef ROLLINI_PLAN_H_
#define ROLLINI_PLAN_H_

#include <cstdint>
#include <string>
#include <vector>

#include "fit.h"
#include "midi.h"
#include "units.h"

const uint64_t planlimit = 1000000000;  // the largest --increment and --min-repeat

struct planoptions {
  int transpose = 0;       // -24 to 24, as for fit
  int channel = 0;         // 1 to 16, or 0 for every channel but the drums
  bool fold = false;       // a note with no hole moves by octaves to one
  uint64_t minrepeat = 2;  // a hole punched fewer increments after its last is too close
  uint64_t increment = 0;  // microseconds an increment; 0 for the record's
  planscale mm;
};

enum plankind {
  planpunch,   // a hole punched
  planclose,   // punched fewer than minrepeat increments after its hole's last punch
  planmerged,  // a second note-on on a hole in the increment it is punched in
};

// When a note-on comes: as fit gives it.
struct planwhen {
  uint64_t tick;
  uint64_t ms;    // from the start, to the nearest millisecond (halves up)
  bool barknown;  // the song has a time signature
  uint64_t bar, beat;
};

struct planhole {
  uint64_t increment;
  int hole;
  plankind kind;  // merged when a later note-on was lost in it, else close or punch
};

struct planfinding {
  plankind kind;  // planclose or planmerged
  int hole;
  int note;  // as punched
  uint64_t increment;
  uint64_t gap;  // increments since the hole's last punch: 0 when merged
  planwhen when;
};

// The note-ons of one note (as transposed) that no hole punches, or that are
// moved by octaves to note to.
struct plannote {
  int note;
  int to;  // the note punched; note itself when missing
  uint64_t count;
  planwhen first;
};

// The two note-ons on one hole closest in time.
struct planrepeat {
  bool found;  // some hole has two note-ons
  int hole, note;
  uint64_t ms;          // their distance in time, to the nearest millisecond
  uint64_t increments;  // in increments
  planwhen when;        // of the later one
};

struct planresult {
  fitresult fit;       // the note-ons kept, the holes, the notes missing without folding
  uint64_t increment;  // microseconds, the one used
  uint64_t noteons;    // kept: punched + merged + missing
  uint64_t punched, folded, missing, merged, close;
  std::vector<plannote> missingnotes, foldednotes;  // lowest note first
  std::vector<planfinding> findings;                // in time order
  std::vector<planhole> punches;                    // in time order
  planrepeat shortest;
  uint64_t increments;   // from 0 to the last one punched: the last + 1, or 0
  uint64_t rollersteps;  // increments x the record's roller steps
  int holesused;
  int64_t nearest, farthest;  // distances of the holes used, in carriage steps
  uint64_t carriagesteps;
  midiwide rollerus, punchus, carriageus, totalus;  // the punching time
};

// The increment that a time of the song falls in (both in the units of
// midiunit), perincrement units an increment: the nearest, halves up.
inline midiwide planincrementof(midiwide units, midiwide perincrement) {
  return (2 * units + perincrement) / (2 * perincrement);
}

// The plan of song on rec, a 670-byte record without errors (see
// checkrecord). Returns false, with why, for a song that would need a roll
// of more than 2^64 - 1 roller steps.
bool plansong(const midisong &song, const unsigned char *rec, const planoptions &opt,
              planresult *plan, std::string *why);

// Whether the plan is clean: every note-on punched (after folding), none
// merged, none too close.
bool planclean(const planresult &plan);

// The options of the fit that a plan with opt starts from.
fitoptions planfitpart(const planoptions &opt);

#endif  // ROLLINI_PLAN_H_
