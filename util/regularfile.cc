#include "regularfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

regularresult regularopen(const char *path, const struct stat &st, int *fd, int flags) {
  *fd = -1;
  if (!S_ISREG(st.st_mode)) {
    return regularkind;
  }
  int in = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags);
  if (in < 0) {
    return regularfailed;
  }
  struct stat fst;
  if (fstat(in, &fst) != 0 || !S_ISREG(fst.st_mode) || fst.st_dev != st.st_dev ||
      fst.st_ino != st.st_ino) {
    close(in);
    return regularchanged;
  }
  *fd = in;
  return regularopened;
}
