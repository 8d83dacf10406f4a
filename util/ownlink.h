// Whether a symbolic link may be followed to a file the program writes (or,
// run as root, to a file it reads that it found by name): only one that the
// user running (or root) owns, in a folder that user (or root) owns. Another
// user's link, or one in another user's folder (which that user may swap at
// any moment), could lead the program to a file it may write and that user
// may not, root to any file: the kernel's protected_symlinks rule for sticky
// folders, here for every folder.
#ifndef UTIL_OWNLINK_H_
#define UTIL_OWNLINK_H_

#include <string>

// Empty when path is no symbolic link, or one that may be followed; else
// why not, in words after "Cannot write PATH: " or "PATH is ": "another
// user's symbolic link, which is not followed", "a symbolic link in another
// user's folder, which is not followed".
std::string foreignlink(const char *path);

#endif  // UTIL_OWNLINK_H_
