// For the tests only, preloaded (LD_PRELOAD) into rollini or rollsetup: a
// system with less luck or fewer features than this one, each asked for by a
// variable of the environment.
//
//   ROLLTEST_RANDOM=N    getrandom() fills every buffer with the byte N, so
//                        that each temporary name drawn is the same
//                        ("roll.ini.AAAAAA" for N = 0) and meets a file of
//                        that name as often as the test wants; with
//                        ROLLTEST_RANDOM_CALLS=K only the first K calls do.
//   ROLLTEST_NO_TMPFILE  open() or openat() with O_TMPFILE fails with
//                        EOPNOTSUPP, as on a file system without unnamed
//                        files.
//   ROLLTEST_SLOW_LSTAT=N  lstat() of a name ending in ".lock" looks N times
//                        and gives the first look that found no link to the
//                        file (one being removed), else the last: the
//                        lookup of a lock file made as slow as on a loaded
//                        machine, its race with the holder's removal of the
//                        file many times likelier.
//   ROLLTEST_KILL_AT=N   the N-th call (from 1) that makes or moves a name
//                        (an open() or openat() that creates or makes an
//                        unnamed file, link(), linkat(), rename(),
//                        renameat()) is made, then the process is killed
//                        with SIGKILL: a run killed at each such point in
//                        turn, so that a test sees what each leaves.
//
// Without them each call is the system's own.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

template <typename F>
F real(const char *name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool notmpfile(int flags) {
  if ((flags & O_TMPFILE) == O_TMPFILE && getenv("ROLLTEST_NO_TMPFILE") != nullptr) {
    errno = EOPNOTSUPP;
    return true;
  }
  return false;
}

// Counts a call that makes or moves a name, once made: the one ROLLTEST_KILL_AT
// names ends the process at once.
void counted() {
  static long calls = 0;
  const char *at = getenv("ROLLTEST_KILL_AT");
  if (at != nullptr && ++calls == atol(at)) {
    kill(getpid(), SIGKILL);
  }
}

bool makes(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

int openwith(const char *name, const char *path, int flags, mode_t mode) {
  if (notmpfile(flags)) {
    return -1;
  }
  auto f = real<int (*)(const char *, int, ...)>(name);
  if (f == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  int fd = f(path, flags, mode);
  if (makes(flags)) {
    int err = errno;
    counted();
    errno = err;
  }
  return fd;
}

int openatwith(const char *name, int dir, const char *path, int flags, mode_t mode) {
  if (notmpfile(flags)) {
    return -1;
  }
  auto f = real<int (*)(int, const char *, int, ...)>(name);
  if (f == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  int fd = f(dir, path, flags, mode);
  if (makes(flags)) {
    int err = errno;
    counted();
    errno = err;
  }
  return fd;
}

// A call that makes or moves a name, counted once made.
template <typename F, typename... A>
int naming(const char *name, A... args) {
  auto f = real<F>(name);
  if (f == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  int r = f(args...);
  int err = errno;
  counted();
  errno = err;
  return r;
}

// The mode argument, there when the flags create a file.
mode_t modeof(int flags, va_list args) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t)
                                                                    : 0;
}

int slowlstat(const char *name, const char *path, struct stat *st) {
  auto f = real<int (*)(const char *, struct stat *)>(name);
  if (f == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  const char *looks = getenv("ROLLTEST_SLOW_LSTAT");
  size_t len = strlen(path);
  bool lock = len >= 5 && strcmp(path + len - 5, ".lock") == 0;
  int n = looks != nullptr && lock ? atoi(looks) : 1;
  int r = -1;
  for (int i = 0; i < (n > 0 ? n : 1); i++) {
    r = f(path, st);
    if (r == 0 && st->st_nlink == 0) {
      return r;
    }
  }
  return r;
}

}  // namespace

extern "C" {

ssize_t getrandom(void *buf, size_t size, unsigned int flags) {
  static long calls = 0;
  const char *fixed = getenv("ROLLTEST_RANDOM");
  const char *first = getenv("ROLLTEST_RANDOM_CALLS");
  if (fixed != nullptr && (first == nullptr || calls++ < atol(first))) {
    memset(buf, atoi(fixed), size);
    return ssize_t(size);
  }
  return syscall(SYS_getrandom, buf, size, flags);
}

int open(const char *path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = modeof(flags, args);
  va_end(args);
  return openwith("open", path, flags, mode);
}

int open64(const char *path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = modeof(flags, args);
  va_end(args);
  return openwith("open64", path, flags, mode);
}

int openat(int dir, const char *path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = modeof(flags, args);
  va_end(args);
  return openatwith("openat", dir, path, flags, mode);
}

int openat64(int dir, const char *path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = modeof(flags, args);
  va_end(args);
  return openatwith("openat64", dir, path, flags, mode);
}

int link(const char *from, const char *to) {
  return naming<int (*)(const char *, const char *)>("link", from, to);
}

int linkat(int fromdir, const char *from, int todir, const char *to, int flags) {
  return naming<int (*)(int, const char *, int, const char *, int)>(
      "linkat", fromdir, from, todir, to, flags);
}

int rename(const char *from, const char *to) {
  return naming<int (*)(const char *, const char *)>("rename", from, to);
}

int renameat(int fromdir, const char *from, int todir, const char *to) {
  return naming<int (*)(int, const char *, int, const char *)>("renameat", fromdir, from,
                                                               todir, to);
}

int lstat(const char *path, struct stat *st) {
  return slowlstat("lstat", path, st);
}

int lstat64(const char *path, struct stat64 *st) {
  return slowlstat("lstat64", path, reinterpret_cast<struct stat *>(st));
}

}  // extern "C"
