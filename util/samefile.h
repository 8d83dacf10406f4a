// Whether two names are one file.
#ifndef UTIL_SAMEFILE_H_
#define UTIL_SAMEFILE_H_

// True when a and b name the same file: both name an existing file and it
// is the same one (same device and inode: another hard link or a symbolic
// link to it counts), or neither names one yet and both are the same name
// in the same folder (by the folder's real path), where a file made through
// either would be the other's too.
bool samefile(const char *a, const char *b);

#endif  // UTIL_SAMEFILE_H_
