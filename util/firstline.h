// What the kernel tells in a small text file (/proc, /sys): its first line,
// or the value of one "key : value" line.
#ifndef UTIL_FIRSTLINE_H_
#define UTIL_FIRSTLINE_H_

#include <string>

// The first line of the small file at path, without its line end and
// trailing spaces; "" when it cannot be read.
std::string firstline(const std::string &path);

// The value of the first line of the file at path that starts with key:
// what follows its ':' and blanks, without the line end and trailing spaces
// ("model name : Intel..." gives "Intel..."); "" when there is none.
std::string linevalue(const std::string &path, const char *key);

#endif  // UTIL_FIRSTLINE_H_
