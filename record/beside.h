// Reading a small text file kept beside a record (its sizes file, its
// job): only a regular file, never opened when it is anything else; a
// symbolic link followed, but not to a missing file, nor to one of the
// record's own files (the record, its lock), nor, for root, one another
// user could swap; read whole up to a limit, and checked once open to be
// the file looked at.
#ifndef RECORD_BESIDE_H_
#define RECORD_BESIDE_H_

#include <sys/stat.h>

#include <string>
#include <vector>

// A file the one read must not be, and what a message calls it ("the
// record roll.ini itself").
struct besidenot {
  std::string path;
  std::string what;
};

enum besideresult {
  besidenone,  // no file of that name
  besideread,  // its text in *text, at most limit + 1 bytes, its stat in *st
  besidebad,   // why says why, in one line naming the file
};

besideresult readbeside(const char *path, const std::vector<besidenot> &others,
                        size_t limit, std::string *text, struct stat *st,
                        std::string *why);

#endif  // RECORD_BESIDE_H_
