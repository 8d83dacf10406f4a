// Writing a whole buffer to a file descriptor.
#ifndef UTIL_WRITEALL_H_
#define UTIL_WRITEALL_H_

#include <cstddef>

// Writes the n bytes at data to fd, going on after short writes and after
// writes interrupted by a signal. False on an error, with errno set; some of
// the bytes may have been written then.
bool writeall(int fd, const void *data, size_t n);

#endif  // UTIL_WRITEALL_H_
