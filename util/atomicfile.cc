#include "atomicfile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "stopsignals.h"
#include "writeall.h"

namespace {

const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string procpath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// Whether the unnamed file at fd can be given a name later: with
// AT_EMPTY_PATH (for a process that may) or through /proc.
bool nameable(int fd) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && stat(procpath(fd).c_str(), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string lastof(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes the size bytes at data to a fresh temporary file beside path and
// syncs it. Returns the temporary's name, or an empty string with errno set.
std::string writetemp(const char *path, const unsigned char *data, size_t size,
                      mode_t mode, const struct stat *old, temporarynote note) {
  std::string tmp;
  int fd = maketemporary(path, &tmp, note);
  if (fd < 0) {
    return std::string();
  }
  bool ok = fchmod(fd, mode) == 0;
  if (ok && old != nullptr && geteuid() == 0) {
    // An administrator editing an operator's file leaves it the operator's
    // (and a new file that belongs with one is the operator's too).
    if (fchown(fd, old->st_uid, old->st_gid) != 0) {
      // Keeping the owner is a courtesy; the record itself is what matters.
    }
  }
  ok = ok && writeall(fd, data, size) && fsync(fd) == 0;
  int err = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(tmp.c_str());
    errno = err;
    return std::string();
  }
  return tmp;
}

void syncdir(const std::string &dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    fsync(fd);  // the rename is done; a failure here cannot be undone
    close(fd);
  }
}

mode_t newfilemode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool sametime(const struct timespec &a, const struct timespec &b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A second name, a chmod or a write that kept size and modification time
// all change the change time or the link count.
bool same(const struct stat &st, const filestamp &s) {
  return st.st_dev == s.dev && st.st_ino == s.ino && st.st_size == s.size &&
         st.st_nlink == s.links && sametime(st.st_mtim, s.mtime) &&
         sametime(st.st_ctim, s.ctime);
}

// A save that ends early: the temporary goes, errno stays as it was.
saveresult dropped(const std::string &tmp, heldstops *h, saveresult r) {
  int err = errno;
  unlink(tmp.c_str());
  releasestops(h);
  errno = err;
  return r;
}

}  // namespace

std::string filetarget(const char *path) {
  struct stat lst;
  if (lstat(path, &lst) == 0 && S_ISLNK(lst.st_mode)) {
    char *real = realpath(path, nullptr);
    if (real != nullptr) {
      std::string target = real;
      free(real);
      return target;
    }
  }
  return path;
}

std::string folderof(const char *path) {
  const char *slash = strrchr(path, '/');
  if (slash == nullptr) {
    return ".";
  }
  if (slash == path) {
    return "/";
  }
  return std::string(path, slash - path);
}

std::string temporaryname(const char *path, uint64_t attempt) {
  unsigned char r[6];
  if (getrandom(r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
    // No random bytes yet: the clock and the process id, mixed.
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    uint64_t x = uint64_t(t.tv_nsec) ^ (uint64_t(t.tv_sec) << 30) ^
                 (uint64_t(getpid()) << 40) ^ (attempt * 0x9e3779b97f4a7c15u);
    for (unsigned char &b : r) {
      x ^= x >> 29;
      x *= 0xbf58476d1ce4e5b9u;
      b = static_cast<unsigned char>(x >> 56);
    }
  }
  std::string tmp = std::string(path) + ".";
  for (unsigned char b : r) {
    tmp += letters[b % (sizeof letters - 1)];
  }
  return tmp;
}

std::string temporarynameof(const char *path, const struct stat &st, uint64_t attempt) {
  uint64_t x = uint64_t(st.st_dev) * 0x9e3779b97f4a7c15u ^ uint64_t(st.st_ino) ^
               (attempt + 1) * 0xbf58476d1ce4e5b9u;
  std::string tmp = std::string(path) + ".";
  for (int i = 0; i < 6; i++) {
    x ^= x >> 31;
    x *= 0x94d049bb133111ebu;
    x ^= x >> 29;
    tmp += letters[(x >> 40) % (sizeof letters - 1)];
  }
  return tmp;
}

bool istemporaryof(const std::string &name, const std::string &base,
                   const struct stat &st) {
  const uint64_t attempts = 100;
  if (name.size() != base.size() + 7 || name.compare(0, base.size(), base) != 0) {
    return false;
  }
  for (uint64_t attempt = 0; attempt < attempts; attempt++) {
    if (lastof(temporarynameof(base.c_str(), st, attempt)) == name) {
      return true;
    }
  }
  return false;
}

int openunnamed(int dirfd) {
  int fd = openat(dirfd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 && !nameable(fd)) {
    close(fd);  // no /proc to name it through: a named file instead
    errno = EOPNOTSUPP;
    return -1;
  }
  return fd;
}

int linkunnamed(int fd, int dirfd, const char *name) {
  if (linkat(fd, "", dirfd, name, AT_EMPTY_PATH) == 0) {
    return 0;
  }
  if (errno == EEXIST) {
    return -1;
  }
  return linkat(AT_FDCWD, procpath(fd).c_str(), dirfd, name, AT_SYMLINK_FOLLOW);
}

int maketemporary(const char *path, std::string *tmp, temporarynote note) {
  int dirfd = open(folderof(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  int fd = dirfd >= 0 ? openunnamed(dirfd) : -1;
  int err = errno;
  if (dirfd >= 0) {
    close(dirfd);
  }
  if (fd >= 0) {
    // The name told before the file has it: a run killed at any moment
    // leaves no file its note does not name.
    struct stat st, there;
    bool ok = fstat(fd, &st) == 0;
    for (uint64_t attempt = 0; ok && attempt < 100; attempt++) {
      *tmp = temporarynameof(path, st, attempt);
      if (lstat(tmp->c_str(), &there) == 0) {
        continue;  // taken: never told
      }
      if (note != nullptr) {
        note(tmp->c_str(), fd);
      }
      if (linkunnamed(fd, AT_FDCWD, tmp->c_str()) == 0) {
        // Opened again by its name, which the descriptor then shows (in
        // /proc); the same file, or none.
        int named = open(tmp->c_str(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        struct stat now;
        if (named >= 0 && fstat(named, &now) == 0 && now.st_dev == st.st_dev &&
            now.st_ino == st.st_ino) {
          close(fd);
          return named;
        }
        if (named >= 0) {
          close(named);
        }
        return fd;
      }
      ok = errno == EEXIST;  // made meanwhile: the note names another inode
    }
    err = ok ? EEXIST : errno;
    close(fd);
    errno = err;
    return -1;
  }
  if (err != EOPNOTSUPP && err != EISDIR && err != EINVAL) {
    errno = err;
    return -1;
  }
  // No unnamed files here: a name at random, told once the file has it.
  for (uint64_t attempt = 0; attempt < 100; attempt++) {
    *tmp = temporaryname(path, attempt);
    int fd = open(tmp->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 && note != nullptr) {
      note(tmp->c_str(), fd);  // made by this run: a name taken already is not
    }
    if (fd >= 0 || errno != EEXIST) {
      return fd;
    }
  }
  errno = EEXIST;
  return -1;
}

saveresult savefile(const char *path, const unsigned char *data, size_t size,
                    const filestamp *loaded, int *stopsignal, temporarynote note) {
  *stopsignal = 0;
  // A file that is a symbolic link keeps being one: the file it points to is
  // the one replaced.
  std::string target = filetarget(path);
  path = target.c_str();
  struct stat st;
  bool exists = stat(path, &st) == 0;
  mode_t mode = exists ? (st.st_mode & 07777) : newfilemode();
  heldstops h;
  holdstops(&h);
  std::string tmp = writetemp(path, data, size, mode, exists ? &st : nullptr, note);
  if (tmp.empty()) {
    return dropped(tmp, &h, savefailed);
  }
  if ((*stopsignal = stoppedsince(&h)) != 0) {
    return dropped(tmp, &h, savestopped);
  }
  if (loaded != nullptr && (lstat(path, &st) != 0 || !same(st, *loaded))) {
    return dropped(tmp, &h, savechanged);
  }
  if (rename(tmp.c_str(), path) != 0) {
    return dropped(tmp, &h, savefailed);
  }
  // Saved: a stop signal from here on finds the new record in place, and
  // stays blocked so that the run ends as saved.
  syncdir(folderof(path));
  return saved;
}

saveresult createfile(const char *path, const unsigned char *data, size_t size,
                      int *stopsignal, temporarynote note, const struct stat *owner) {
  *stopsignal = 0;
  heldstops h;
  holdstops(&h);
  std::string tmp = writetemp(path, data, size, newfilemode(), owner, note);
  if (tmp.empty()) {
    return dropped(tmp, &h, savefailed);
  }
  if ((*stopsignal = stoppedsince(&h)) != 0) {
    return dropped(tmp, &h, savestopped);
  }
  // link() refuses to replace an existing file, where rename() would not.
  if (link(tmp.c_str(), path) != 0) {
    return dropped(tmp, &h, savefailed);
  }
  unlink(tmp.c_str());
  syncdir(folderof(path));
  return saved;  // the stop signals stay blocked, as after savefile
}

bool unmakefile(const char *path, const struct stat &made) {
  struct stat now;
  if (lstat(path, &now) != 0 || now.st_dev != made.st_dev || now.st_ino != made.st_ino ||
      unlink(path) != 0) {
    return false;
  }
  syncdir(folderof(path));
  return true;
}
