// A song's notes against the holes of a roll: which note-ons have no hole to
// punch, as the song is and transposed by -24 to +24 semitones; and the
// pedals' changes, against the holes that stand for them.
#ifndef ROLLINI_FIT_H_
#define ROLLINI_FIT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "midi.h"

const int fitspan = 24;  // transpositions from -24 to +24 are tried
const int fitbest = 5;   // how many of the best are listed
const int drumchannel = 10;

struct fitoptions {
  int transpose = 0;  // -24 to 24: the one whose missing notes are listed
  int channel = 0;    // 1 to 16, or 0 for every channel but the drums
  // The holes of the pedals (midipedalcontrol[]) as the sizes name them,
  // 0 for none; they play no note.
  int pedalhole[midipedals] = {0, 0};
};

// The hole of pedal (0 sustain, 1 soft) on rec, a 670-byte record: the one
// opt names, or 0 for none, for one past the holes in use (check's error)
// and, for the soft pedal, for the sustain pedal's.
int fitpedalhole(const fitoptions &opt, const unsigned char *rec, int pedal);

// The channel whose pedals count (0 is MIDI channel 1): the one asked, else
// the record's.
int fitpedalchannel(const fitoptions &opt, const unsigned char *rec);

// Whether the note-ons on channel c (0 is MIDI channel 1) are counted, for
// channel as fitoptions has it: that one, or every channel but the drums.
inline bool fitcounts(int channel, int c) {
  return channel != 0 ? c + 1 == channel : c + 1 != drumchannel;
}

struct fitmissing {
  int note;  // as transposed, so possibly outside 0 to 127
  uint64_t count;
  uint64_t firsttick;
};

struct fitresult {
  uint64_t noteons;  // counted: on the channel asked, or on all but the drums
  uint64_t drums;    // left out on channel 10 (when no channel is asked)
  int holes;         // holes in use: 1 to the count, at most 128
  int notes;         // distinct notes 0 to 127 among them
  int lowest, highest;
  uint64_t missing[2 * fitspan + 1];  // for -24 to +24
  int best[fitbest];                  // transpositions, the best first
  std::vector<fitmissing> missingat;  // at the asked transposition, lowest first
  // Each pedal: its hole (0 for none), its changes on the pedals' channel and
  // on the others.
  int pedalchannel;
  int pedalhole[midipedals];
  uint64_t pedals[midipedals], pedalselsewhere[midipedals];
};

// Compares the song's note-ons with the holes in use of rec, a 670-byte
// record. A note fits when some hole in use has it; notes transposed out of
// 0 to 127 never fit.
fitresult fitsong(const midisong &song, const unsigned char *rec, const fitoptions &opt);

// The report's first lines: the song, its note-ons on the channels opt
// keeps, and the roll's holes; and the pedals', when the song changes one
// or the roll has a hole for one.
std::string fitheader(const char *songname, const char *recordname, const midisong &song,
                      const fitresult &fit, const fitoptions &opt);

// "rollini fit"'s report for the song read from songname and the record
// read from recordname.
std::string fittext(const char *songname, const char *recordname, const midisong &song,
                    const fitresult &fit, const fitoptions &opt);

#endif  // ROLLINI_FIT_H_
