// A Standard MIDI File (format 0 or 1) read into what a roll needs: how often
// each note is struck on each channel and when first, every note-on and
// note-off and every change of the sustain and soft pedals (controllers 64
// and 67) in time order (kept compactly, a few bytes each, and walked one by
// one), and the tempo and time-signature changes that turn a time in ticks
// into seconds and bars.
//
// The reader takes the whole file as bytes and never reads past them. Running
// status is followed (meta and SysEx events leave it in effect); a note-on
// with velocity 0 is a note-off and is not counted; meta events other than
// end of track, tempo and time signature, SysEx events and chunks other than
// MTrk are skipped. A track ends at its End of Track event: bytes after it in
// the chunk are not read (they may be padding, or anything) and bring a
// warning. Anything it cannot read is an error naming the byte offset and
// what was wrong.
#ifndef MIDI_MIDI_H_
#define MIDI_MIDI_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

const int midichannels = 16;
const int midinotes = 128;
// The pedals a song's list keeps: the sustain pedal (controller 64) and the
// soft pedal (67), each down at a value of 64 or more.
const int midipedals = 2;
const int midipedalcontrol[midipedals] = {64, 67};
const int midipedaldown = 64;
const uint64_t nevertick = UINT64_MAX;  // first tick of a note never struck

// Wide enough for any time of a song in the units of midiunit().
__extension__ typedef unsigned __int128 midiwide;

struct miditempo {
  uint64_t tick;
  uint32_t usperquarter;  // microseconds per quarter note
};

struct midimeter {
  uint64_t tick;
  int numerator;    // beats in a bar
  int denominator;  // the beat is a 1/2^denominator note: 2 for quarters
};

struct midierror;
struct midinoteon {
  uint64_t tick;
  uint8_t channel;  // 0 is MIDI channel 1
  uint8_t note;
};

// The kinds of event a song's list keeps.
enum midikind {
  midion,     // a note-on of a velocity above 0: data is the note
  midioff,    // a note-off, or a note-on of velocity 0: data is the note
  midipedal,  // a change of the pedal pedal: data is its value
};

struct midievent {
  uint64_t tick;
  uint8_t kind;     // a midikind
  uint8_t channel;  // 0 is MIDI channel 1
  uint8_t data;     // the note, or the pedal's value
  uint8_t pedal;    // for midipedal: 0 sustain, 1 soft (midipedalcontrol[])
};

struct midisong {
  int format;  // 0 or 1
  int tracks;  // MTrk chunks read
  // Ticks per quarter note; 0 when the file counts time in SMPTE frames.
  int ticksperquarter;
  int framespersecond;  // 24, 25, 29 (for 29.97) or 30 with SMPTE time
  int ticksperframe;
  // Note-ons with a velocity above 0, by channel (0 is MIDI channel 1) and
  // note, and the tick of the first of each.
  uint64_t noteons[midichannels][midinotes];
  uint64_t firsttick[midichannels][midinotes];
  // The changes of each pedal (midipedalcontrol[]), by channel.
  uint64_t pedals[midichannels][midipedals];
  // The same note-ons, the note-offs and the pedals' changes one by one, by
  // tick and, at one tick, in file order, packed: each the ticks since the
  // one before, its kind and its channel as one variable-length number (7
  // bits a byte, least significant first), then its note or its value; about
  // 2 to 3 bytes an event. Walked with midinextevent and midinextnoteon.
  std::vector<unsigned char> eventbytes;
  // In time order; of changes at the same tick the last one read counts.
  std::vector<miditempo> tempos;
  std::vector<midimeter> meters;
  // What was read but is odd, in file order, at the byte it is about: "track
  // 2: 4 bytes after its End of Track are not read".
  std::vector<midierror> warnings;
};

struct midierror {
  size_t offset;  // of the byte where the fault was found
  std::string text;
};

// Reads the size bytes at data into song. On a fault returns false with
// error set; song is then incomplete.
bool readmidi(const unsigned char *data, size_t size, midisong *song, midierror *error);

// The time of tick from the start of the song, in milliseconds, rounded to
// the nearest (a half up). Without a tempo change a quarter note lasts half a
// second; 29 frames per second stand for 29.97.
uint64_t midimilliseconds(const midisong &song, uint64_t tick);

// The bar (from 1) and the beat in it (from 1) that tick falls in. Only for
// a song with a time signature and ticks per quarter note: otherwise returns
// false. Before the first time signature the bar is 4/4; a change of time
// signature starts a new bar.
bool midibarbeat(const midisong &song, uint64_t tick, uint64_t *bar, uint64_t *beat);

// Where a walk through the events stands: at the start, before the first.
struct midieventwalk {
  size_t pos = 0;     // in song.eventbytes
  uint64_t tick = 0;  // of the event before
};

// Moves walk on to the next event of song, into *e: by tick and, at one
// tick, in file order. False at the end.
bool midinextevent(const midisong &song, midieventwalk *walk, midievent *e);

// Moves walk on to the next note-on of song, into *n, past the other events.
// False at the end.
bool midinextnoteon(const midisong &song, midieventwalk *walk, midinoteon *n);

// Exact times. A time of the song is a whole number of units, midiunit(song)
// of them to a microsecond: ticks per quarter note (a tick of a quarter note
// of U microseconds lasting U units), frames per second times ticks per
// frame, or for 29.97 frames three times the ticks per frame.
uint64_t midiunit(const midisong &song);

// Where a walk through the song in rising ticks stands: the tempo and the
// time signature in force and what came before them. Each call below moves
// it on from the tick before, so a walk over n ticks and c changes costs
// n + c steps.
struct midicursor {
  size_t tempo = 0;  // the next tempo change not yet passed
  uint64_t tempotick = 0;
  uint32_t usperquarter = 500000;
  midiwide units = 0;  // at tempotick
  size_t meter = 0;    // the next time signature not yet passed
  uint64_t metertick = 0;
  uint64_t bars = 0;  // before metertick
  int numerator = 4, denominator = 2;
};

// The time of tick from the start of the song in units, exactly. tick is at
// least the one cursor was last moved to.
midiwide midiunits(const midisong &song, midicursor *cursor, uint64_t tick);

// As midibarbeat, from cursor on; tick is at least the one cursor was last
// moved to.
bool midibarbeatat(const midisong &song, midicursor *cursor, uint64_t tick, uint64_t *bar,
                   uint64_t *beat);

// The name of a note number, middle C (60) being "C4": "F#4", "A0", "C-1"
// for 0. Numbers outside 0 to 127 get names on the same scale.
std::string notename(int note);

// Reads a note's name: a letter A to G (or a to g), an optional "#" (sharp)
// or "b" (flat), then the octave, -1 to 9: "F#4", "Bb3", "C-1", "e5". True,
// with the number in *note, when it names a note from 0 (C-1) to 127 (G9).
bool parsenote(const std::string &name, int *note);

#endif  // MIDI_MIDI_H_
