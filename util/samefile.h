// Whether two names are one file.
#ifndef UTIL_SAMEFILE_H_
#define UTIL_SAMEFILE_H_

// True when a and b both name an existing file and it is the same one (same
// device and inode: another hard link or a symbolic link to it counts).
bool samefile(const char *a, const char *b);

#endif  // UTIL_SAMEFILE_H_
