// Writing a Standard MIDI File of format 0: one track of events in time
// order, the time base chosen so that a given increment of time is a whole
// number of ticks.
//
// The writer follows running status for channel events and gives every
// channel event after a meta event its status byte again (a meta event ends
// running status for some readers). A wait longer than the largest delta time
// (2^28 - 1 ticks) is split by empty text events, which every reader skips.
#ifndef MIDI_MIDIWRITE_H_
#define MIDI_MIDIWRITE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "midi.h"

const uint32_t midimaxtempo = 0xffffff;    // microseconds a quarter note, 24 bits
const int midimaxdivision = 0x7fff;        // ticks a quarter note, 15 bits
const uint32_t midimaxdelta = 0x0fffffff;  // ticks in one delta time, 4 bytes of 7 bits
const size_t midiheadersize = 22;          // MThd with its 6 bytes, then MTrk's header

// A time base for increments of a whole number of microseconds: a tick
// lasts tickus microseconds, a divisor of the increment, so an increment is
// ticksperincrement ticks and k increments from the start are k x
// ticksperincrement ticks, exactly; a quarter note is ticksperquarter ticks,
// usperquarter = ticksperquarter x tickus microseconds.
struct miditiming {
  uint32_t usperquarter;
  int ticksperquarter;
  uint64_t tickus;
  uint64_t ticksperincrement;
};

// The time base for increments of incrementus microseconds (1 to 2^32 - 1)
// whose quarter note is nearest wantedus microseconds (the lower one of two
// as near): of all the tempos a MIDI file can hold (1 to 2^24 - 1 us) with a
// division of at most 2^15 - 1 ticks, those that are a whole number of ticks
// of a divisor of the increment. There is always one: a tick of 1 us and a
// quarter note of 1 to 32767 ticks.
miditiming miditimingfor(uint32_t incrementus, uint64_t wantedus);

// A track being written: its events are added to bytes, which the caller
// may take and empty at any time, and counted in size; with countonly they
// are only counted.
struct miditrack {
  std::string bytes;
  bool countonly = false;
  midiwide size = 0;  // of the track's events so far
  midiwide wait = 0;  // ticks since the last event
  int running = 0;    // the running status, 0 for none
};

// The header of a file of format 0 with ticksperquarter ticks a quarter note,
// and the header of its one track, tracksize bytes long (at most 2^32 - 1).
std::string midiheader(int ticksperquarter, uint32_t tracksize);

// Lets ticks pass before the next event.
void midiwritewait(miditrack *t, midiwide ticks);

// A note-on of note (0 to 127) on channel (0 is MIDI channel 1) with velocity
// (1 to 127), or with velocity 0 the note's note-off.
void midiwritenote(miditrack *t, int channel, int note, int velocity);

// A control change of controller (0 to 127) to value (0 to 127) on channel:
// a pedal down (127) or up (0).
void midiwritecontrol(miditrack *t, int channel, int controller, int value);

// A meta event of type with data: a track name (0x03), a tempo, a time
// signature.
void midiwritemeta(miditrack *t, int type, const std::string &data);
void midiwritename(miditrack *t, const std::string &name);
void midiwritetempo(miditrack *t, uint32_t usperquarter);
// numerator beats of a 1/2^denominator note in a bar (2 for quarters).
void midiwritemeter(miditrack *t, int numerator, int denominator);

// The End of Track event, after the wait.
void midiwriteend(miditrack *t);

#endif  // MIDI_MIDIWRITE_H_
