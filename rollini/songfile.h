// Reading a song: from a regular file (never a FIFO or a device, which could
// keep the program waiting) or standard input, at most 16 MiB, parsed with
// its warnings said.
#ifndef ROLLINI_SONGFILE_H_
#define ROLLINI_SONGFILE_H_

#include <cstddef>
#include <string>
#include <vector>

#include "midi.h"

// A song is read whole; a file past this size is no song.
const size_t songlimit = 16 << 20;

// Whether name is "-", standard input.
bool isstdin(const char *name);

// How messages and reports name what was read from name: standard input as
// "stdin".
const char *shownas(const char *name);

// Reads and parses the song at path ("-": standard input), each line of a
// message (why not, a warning) given to say, which writes it in the voice of
// the program; the bytes read into *bytes when given. Returns false after
// the message that says why not.
bool loadsong(const char *path, midisong *song, void (*say)(const std::string &line),
              std::vector<unsigned char> *bytes = nullptr);

#endif  // ROLLINI_SONGFILE_H_
