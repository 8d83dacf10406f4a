// How a song's beats fall on the roll's increments. A beat is the note of
// the time signature in force (the quarter note before the first one, and
// in a song without any); the beats run from the start to the first beat
// after the last note-on, by the song's tempo map. On a roll whose
// increments are not a whole number to a beat, the beats fall an uneven
// number of increments apart (10, then 9: a rhythm that limps on the
// paper), and an increment time that makes them whole is worth knowing.
#ifndef ROLLINI_BEATS_H_
#define ROLLINI_BEATS_H_

#include <cstdint>

#include "midi.h"

// The increment times an advice may give: those check calls no slip, 10 ms
// to 10 s.
const uint64_t beatleastus = 10000, beatmostus = 10000000;

// The increments from one beat to the next, the fewest and the most; even
// when every run of beats of one length is the same number apart.
struct beatgaps {
  uint64_t fewest = 0, most = 0;
  bool even = true;
};

struct planbeats {
  bool known = false;  // the song counts ticks per quarter note, each beat on a tick
  midiwide shortest = 0, longest = 0;  // a beat, in the song's units (midiunit)
  beatgaps gaps;                       // at the plan's increment
  // Uneven: the nearest increment times from beatleastus to beatmostus at
  // which every beat is a whole number of increments apart, below and above
  // the plan's (0 for none), with their gaps.
  uint64_t below = 0, above = 0;
  beatgaps belowgaps, abovegaps;
};

// The beats of song up to its note-on at lasttick, against increments of
// increment microseconds.
planbeats beatsof(const midisong &song, uint64_t lasttick, uint64_t increment);

// The increments that beats of length units apart take in a run of count
// of them, the first at start units, with increments of per units: the
// nearest increment to each beat's time (halves up). Exact, in a step.
beatgaps beatrun(midiwide start, midiwide length, uint64_t count, midiwide per);

#endif  // ROLLINI_BEATS_H_
