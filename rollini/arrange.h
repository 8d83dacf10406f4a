// A song as the roll will punch it: a Standard MIDI File of format 0 with
// one note-on for each punch of the plan, on the record's MIDI channel, with
// the note of its hole, at the start of its increment exactly, velocity 64,
// and its note-off one increment later (a hole's next punch is never
// sooner: two in one increment are one punch).
//
// Merged note-ons are the one punch they are merged into; missing note-ons
// are left out, and so are punches too close unless they are kept: a punch
// left out is not its hole's last punch, so the next is measured from the
// last one kept (planoptions::leaveclose). That makes the song's own plan,
// with the same increment and minimum repeat, the plan arranged: the same
// holes at the same increments, nothing merged, missing or (unless kept)
// too close.
//
// The time base is chosen by miditimingfor: a tick divides the increment,
// and the quarter note is the song's opening tempo where a tick can divide
// both, else the nearest that can be.
#ifndef ROLLINI_ARRANGE_H_
#define ROLLINI_ARRANGE_H_

#include <cstdio>
#include <string>

#include "midi.h"
#include "midiwrite.h"
#include "plan.h"

const int arrangevelocity = 64;

struct arrangement {
  planresult plan;  // the plan arranged: its punches are the note-ons written
  miditiming timing;
  int channel;       // the record's, 0 for MIDI channel 1
  std::string name;  // the track's name: what it was made from
  bool meter;        // the song has a time signature: its first one is written
  int numerator, denominator;
  midiwide size;  // of the whole file, in bytes
};

// The options of the plan an arrangement starts from: the punches too close
// left out (planoptions::leaveclose; --keep-close keeps them).
planoptions arrangeplan();

// Works out the arrangement of song (read from songname) on rec (read from
// recordname, a 670-byte record without errors) with opt, as arrangeplan
// gives them: a whole walk, the file counted, nothing written. Returns
// false, with why, for a song that would need a roll of more than 2^64 - 1
// roller steps.
bool arrangesong(const midisong &song, const char *songname, const char *recordname,
                 const unsigned char *rec, const planoptions &opt, arrangement *a,
                 std::string *why);

// Writes to out the file that a, as arrangesong made it for the same song,
// record and options, describes: a second walk. a.size is at most 2^32 - 1
// (a track's length has 32 bits; rollini writes none past 16 MiB). The
// caller sees to out's errors.
void arrangewrite(FILE *out, const midisong &song, const unsigned char *rec,
                  const planoptions &opt, const arrangement &a);

// The report of the arrangement a, written to outname: the plan's summary,
// what was written and what was left out.
std::string arrangetext(const char *songname, const char *recordname, const char *outname,
                        const midisong &song, const unsigned char *rec,
                        const arrangement &a, const planoptions &opt);

// Whether the arrangement left out nothing of the note-ons kept: none
// merged, missing or too close (but too close and kept).
bool arrangewhole(const arrangement &a, const planoptions &opt);

#endif  // ROLLINI_ARRANGE_H_
