// For the tests only, preloaded (LD_PRELOAD) into rollsetup or rollini: the
// first lstat() of the path named by ROLLTEST_GONE removes that file once it
// has found it, as another run that removes it at that moment would, and so
// sees it with no link left (st_nlink 0), as an lstat() that races an
// unlink() can. Every other call, and every call without the variable, is
// the system's own.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" int lstat(const char *path, struct stat *st) {
  static bool done = false;
  auto real =
      reinterpret_cast<int (*)(const char *, struct stat *)>(dlsym(RTLD_NEXT, "lstat"));
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  int r = real(path, st);
  const char *gone = getenv("ROLLTEST_GONE");
  if (r == 0 && !done && gone != nullptr && strcmp(path, gone) == 0) {
    done = true;
    int saved = errno;
    unlink(path);
    errno = saved;
    st->st_nlink = 0;
  }
  return r;
}
