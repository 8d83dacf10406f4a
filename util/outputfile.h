// The files a program writes besides the record: a picture, a song, a
// histogram, a dump of the port lines. Each is a regular file or a name with
// no file yet, or, where the program allows it, "-" for standard output.
// Anything else (a directory, a FIFO, a socket, a device, a symbolic link to
// a missing file, the file that standard output or standard error already
// goes to) is refused before any work, and left untouched: a device or a
// FIFO is never opened.
//
// The bytes are written as the work produces them, to a new file in the
// folder of the one they replace: where the file system can, an unnamed one
// (O_TMPFILE), which vanishes with the program if it is killed; elsewhere
// "NAME.XXXXXX", removed if a stop signal ends the program. Only when the
// output is whole does it get its name, replacing the old file in one step
// (the old file's permission bits kept, a symbolic link followed to the file
// it points to), so that a reader sees the old file or the new one whole.
// No open or write of an output holds off the stop signals: only the naming
// does, and, once the output has its name, the rest of the run.
//
// A new output:
//
//   outputfile out;
//   std::string why;
//   if (!outputopen(&out, name, outputmaystdout | outputbinary, &why)) {
//     ... "Cannot write NAME: " + why, status 2, before any work
//   }
//   ... the work, writing to out.stream (fputs, fprintf, fwrite) ...
//   if (failed) { outputdrop(&out); ... }
//   if (!outputcommit(&out, &why)) { ... "Cannot write NAME: " + why ... }
//
// A program that must look before it can open (the hardware steptest opens
// files only once its privileges are given up) calls outputcheck first.
#ifndef UTIL_OUTPUTFILE_H_
#define UTIL_OUTPUTFILE_H_

#include <cstdio>
#include <string>

enum outputflags {
  outputmaystdout = 1,  // "-" is standard output
  outputbinary = 2,     // with outputmaystdout: but not when that is a terminal
  // A dump to be read while the program runs, and after it is killed: written
  // under its own name as it goes (the old file emptied at the open, once it
  // is known to be a regular file), never renamed; a drop leaves what was
  // written.
  outputlive = 4,
};

struct outputfile {
  FILE *stream = nullptr;  // where the output is written, buffered
  std::string name;        // as given to outputopen, for messages
  // The rest is outputopen's and outputcommit's own.
  int fd = -1;
  bool tostdout = false;
  bool unnamed = false;   // an O_TMPFILE file, named at the commit
  bool live = false;      // outputlive: the file itself
  std::string target;     // the name the output gets: a symbolic link followed
  std::string temporary;  // the named temporary file, when not unnamed
  int slot = -1;          // where a stop signal finds its name to remove it
  int dirfd = -1;         // the target's folder, open: every step works in it
  std::string last;       // the target's last name
};

// Why name cannot be an output with flags, in words after "Cannot write
// NAME: " ("a FIFO, not a regular file", "Is a directory", "No such file or
// directory", "standard output is a terminal"); empty when it can. Without
// outputmaystdout, "-" is refused ("standard output is not for this
// output"). A name whose folder this user cannot write is refused too.
std::string outputcheck(const char *name, int flags);

// Checks name as outputcheck does, then opens the output: standard output
// for "-", else a new file, unnamed where the file system allows it, beside
// the file it will replace, with that file's permission bits (a new one
// takes the umask's; root's output gets the old file's owner). False, with
// why as outputcheck gives it or the system's reason, when it cannot; nothing
// is left then.
bool outputopen(outputfile *out, const char *name, int flags, std::string *why);

// Makes the output whole: flushes and syncs it, and gives it its name,
// replacing the old file in one step (for standard output, or a live one,
// flushes it).
// False, with the system's reason in why, when a write failed or it cannot be
// named: the old file is then left as it was and nothing else stays behind.
// The stream is closed either way (standard output stays open). Once a file
// has its name the stop signals (those not ignored) stay blocked until the
// program ends, as after a record's save: the output is written, and the
// run ends as it would have.
bool outputcommit(outputfile *out, std::string *why);

// Gives the output up: the new file goes, the old one stays as it was (a
// live one is closed as it is). Harmless on an output not open.
void outputdrop(outputfile *out);

#endif  // UTIL_OUTPUTFILE_H_
