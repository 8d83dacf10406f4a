// What the kernel tells in a file of one line (/proc, /sys).
#ifndef UTIL_FIRSTLINE_H_
#define UTIL_FIRSTLINE_H_

#include <string>

// The first line of the small file at path, without its line end and
// trailing spaces; "" when it cannot be read.
std::string firstline(const std::string &path);

#endif  // UTIL_FIRSTLINE_H_
