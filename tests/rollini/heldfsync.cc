// For the tests only, preloaded (LD_PRELOAD) into rollsetup or rollini: each
// fsync() first writes "fsync PATH\n" to the descriptor named by
// ROLLTEST_FSYNC_NOTE, then waits for one byte on ROLLTEST_FSYNC_GO before it
// syncs. A test thus sends a signal at a known point of a save (the check's
// trial file, the new record, the folder after the rename) and lets the
// program go on; a byte 'f' in place of the go-ahead makes that fsync() fail
// with EIO, as a failing disk would. Without the two variables fsync() is
// the system's own.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int envfd(const char *name) {
  const char *v = getenv(name);
  return v == nullptr ? -1 : atoi(v);
}

}  // namespace

extern "C" int fsync(int fd) {
  int note = envfd("ROLLTEST_FSYNC_NOTE"), go = envfd("ROLLTEST_FSYNC_GO");
  if (note >= 0 && go >= 0) {
    int saved = errno;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    std::string line = "fsync " + std::string(path, n > 0 ? size_t(n) : 0) + "\n";
    char c = 0;
    if (write(note, line.data(), line.size()) == ssize_t(line.size())) {
      while (read(go, &c, 1) < 0 && errno == EINTR) {
      }
    }
    if (c == 'f') {
      errno = EIO;
      return -1;
    }
    errno = saved;
  }
  auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return real(fd);
}
