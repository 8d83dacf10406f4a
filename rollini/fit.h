// A song's notes against the holes of a roll: which note-ons have no hole to
// punch, as the song is and transposed by -24 to +24 semitones.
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
};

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
};

// Compares the song's note-ons with the holes in use of rec, a 670-byte
// record. A note fits when some hole in use has it; notes transposed out of
// 0 to 127 never fit.
fitresult fitsong(const midisong &song, const unsigned char *rec, const fitoptions &opt);

// The report's first lines: the song, its note-ons on the channels opt
// keeps, and the roll's holes.
std::string fitheader(const char *songname, const char *recordname, const midisong &song,
                      const fitresult &fit, const fitoptions &opt);

// "rollini fit"'s report for the song read from songname and the record
// read from recordname.
std::string fittext(const char *songname, const char *recordname, const midisong &song,
                    const fitresult &fit, const fitoptions &opt);

#endif  // ROLLINI_FIT_H_
