// Reading a song: from a regular file (never a FIFO or a device, which could
// keep the program waiting) or standard input, at most 16 MiB, parsed with
// its warnings said.
#ifndef ROLLINI_SONGFILE_H_
#define ROLLINI_SONGFILE_H_

#include <cstddef>

#include "midi.h"

// A song is read whole; a file past this size is no song.
const size_t songlimit = 16 << 20;

// Reads and parses the song at path ("-": standard input), with a line for
// each warning. Returns false after the message that says why not.
bool loadsong(const char *path, midisong *song);

#endif  // ROLLINI_SONGFILE_H_
