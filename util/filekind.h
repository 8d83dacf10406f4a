// What kind of file a mode is, in the words of a message: "a FIFO", "a
// directory", "a symbolic link" ...
#ifndef UTIL_FILEKIND_H_
#define UTIL_FILEKIND_H_

#include <sys/types.h>

// "a regular file", "a directory", "a symbolic link", "a FIFO", "a socket",
// "a character device", "a block device", or "a file of unknown kind".
const char *filekind(mode_t mode);

#endif  // UTIL_FILEKIND_H_
