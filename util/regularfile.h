// Opening a regular file to read (the record, a song, a sizes file): looked
// at by name first, so that no FIFO or device is ever opened (a FIFO would wait for a
// writer), and checked once open, so that what is read is the file that was
// looked at.
#ifndef UTIL_REGULARFILE_H_
#define UTIL_REGULARFILE_H_

#include <sys/stat.h>

// What regularopen found.
enum regularresult {
  regularopened,   // *fd is open on it
  regularkind,     // not a regular file: st says what it is
  regularfailed,   // it cannot be opened: errno says why
  regularchanged,  // the name led to another file by the time it was opened
};

// Opens path, which stat() has described in st (a symbolic link followed),
// for reading: only a regular file, without waiting and without making it
// the controlling terminal, and only when the file opened is that one.
// flags are more of open()'s (O_NOFOLLOW for the target a link led to).
regularresult regularopen(const char *path, const struct stat &st, int *fd,
                          int flags = 0);

#endif  // UTIL_REGULARFILE_H_
