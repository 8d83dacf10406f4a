#include "writeall.h"

#include <unistd.h>

#include <cerrno>

bool writeall(int fd, const void *data, size_t n) {
  const unsigned char *p = static_cast<const unsigned char *>(data);
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}
