// How rollini speaks: every message on standard error after "rollini: ",
// reports on standard output, and the record loaded for a command that only
// reads it. The program's own voice: the libraries below it take where their
// messages go.
#ifndef ROLLINI_MESSAGES_H_
#define ROLLINI_MESSAGES_H_

#include <string>

#include "midi.h"
#include "sizes.h"
#include "songfile.h"

extern const char program[];  // "rollini"

// The new handler of the program (std::set_new_handler): an allocation that
// cannot be made ends the run with "rollini: out of memory" and status 2,
// whatever command runs, rather than an uncaught std::bad_alloc (status 134).
// No exception is thrown or caught: operator new calls it before it would
// throw. exit() removes the record's lock and any temporary output.
void outofmemory();

// Prints each line of lines on standard error after the program's name; a
// last line without its line end gets one.
void complain(const std::string &lines);

// Prints text on standard output. Returns 0, or 1 after the message when
// standard output cannot be written.
int print(const std::string &text);

// Flushes what was written to standard output. Returns 0, or 1 after the
// message when it cannot be written.
int flushed();

// Loads the record at path into rec for a command that only reads it;
// false after the message that says why not ("Cannot read roll.ini: No such
// file or directory").
bool load(const char *path, unsigned char *rec);

// Reads the sizes file of the record at path (beside the file a save of the
// record replaces) into *s and *f; false after the one line that says why
// not ("roll.mm is a FIFO, not a regular file", "roll.mm:2: unknown key
// ..."). No file is no fault: every size is then unknown.
bool loadsizesof(const char *path, machinesizes *s, sizesfile *f);

// What the output at outname ("-": standard output) would replace of what a
// command reads: the song at songname ("-": standard input), the record at
// path, its sizes file, or the record's lock file, in the words of the
// refusal after "would replace the ": "song it is made from", "record's
// sizes file it is made from", "record's lock file"; empty for none, and
// for an output that is no regular file (which opening it refuses).
std::string replacedinput(const char *outname, const char *songname, const char *path);

// Says that the song read from songname has no note-on on the channels
// kept, and where its note-ons were: "(channel 5; 82 on the others)",
// "(channels 1 to 9 and 11 to 16; 64 on channel 10 left out)". Returns the
// status that goes with it: nothing to punch is no fit.
int nonoteons(const char *songname, const midisong &song, int channel);

#endif  // ROLLINI_MESSAGES_H_
