// For the tests only, preloaded (LD_PRELOAD) into rollsetup or rollini: each
// fsync() first writes "fsync PATH\n" to the descriptor named by
// ROLLTEST_FSYNC_NOTE, then waits for one byte on ROLLTEST_FSYNC_GO before it
// syncs. A test thus sends a signal at a known point of a save (the check's
// trial file, the new record, the folder after the rename) and lets the
// program go on; a byte 'f' in place of the go-ahead makes that fsync() fail
// with EIO, as a failing disk would. With ROLLTEST_HOLD_LOCK set too, the
// open() that makes a lock file (a name ending in ".lock", O_CREAT) is held
// the same way after "open PATH\n": the run stands just before it takes the
// record's lock, while another run may take it. Without the two variables
// fsync() and open() are the system's own.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int envfd(const char *name) {
  const char *v = getenv(name);
  return v == nullptr ? -1 : atoi(v);
}

// Tells line to the test and waits for its go-ahead; false when the test
// asked for a failure.
bool held(const std::string &line) {
  int note = envfd("ROLLTEST_FSYNC_NOTE"), go = envfd("ROLLTEST_FSYNC_GO");
  if (note < 0 || go < 0) {
    return true;
  }
  int saved = errno;
  char c = 0;
  if (write(note, line.data(), line.size()) == ssize_t(line.size())) {
    while (read(go, &c, 1) < 0 && errno == EINTR) {
    }
  }
  errno = saved;
  return c != 'f';
}

int heldopen(const char *name, const char *path, int flags, mode_t mode) {
  size_t len = strlen(path);
  if (getenv("ROLLTEST_HOLD_LOCK") != nullptr && (flags & O_CREAT) != 0 && len >= 5 &&
      strcmp(path + len - 5, ".lock") == 0) {
    held("open " + std::string(path) + "\n");
  }
  auto real = reinterpret_cast<int (*)(const char *, int, ...)>(dlsym(RTLD_NEXT, name));
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return real(path, flags, mode);
}

// The mode argument, there when the flags create a file.
mode_t modeof(int flags, va_list args) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t)
                                                                    : 0;
}

}  // namespace

extern "C" {

int fsync(int fd) {
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (!held("fsync " + std::string(path, n > 0 ? size_t(n) : 0) + "\n")) {
    errno = EIO;
    return -1;
  }
  auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return real(fd);
}

int open(const char *path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = modeof(flags, args);
  va_end(args);
  return heldopen("open", path, flags, mode);
}

int open64(const char *path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = modeof(flags, args);
  va_end(args);
  return heldopen("open64", path, flags, mode);
}

}  // extern "C"
