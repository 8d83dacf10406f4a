#include "recordfile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "lock.h"
#include "record.h"
#include "writeall.h"

namespace {

std::string dirof(const char *path) {
  const char *slash = strrchr(path, '/');
  if (slash == nullptr) {
    return ".";
  }
  if (slash == path) {
    return "/";
  }
  return std::string(path, slash - path);
}

// Makes a new file beside path, "path.XXXXXX" with six letters or digits,
// open for writing, its name noted in the lock file before it is made: a run
// killed while the file exists leaves it for the next one to remove. Returns
// the descriptor with the name in *tmp, or -1 with errno set.
int maketemp(const char *path, std::string *tmp) {
  static const char letters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (uint64_t attempt = 0; attempt < 100; attempt++) {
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
    *tmp = std::string(path) + ".";
    for (unsigned char b : r) {
      *tmp += letters[b % (sizeof letters - 1)];
    }
    locktemporary(tmp->c_str());
    int fd = open(tmp->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) {
      return fd;
    }
  }
  errno = EEXIST;
  return -1;
}

// Writes the size bytes at data to a fresh temporary file beside path and
// syncs it. Returns the temporary's name, or an empty string with errno set.
std::string writetemp(const char *path, const unsigned char *data, size_t size,
                      mode_t mode, const struct stat *old) {
  std::string tmp;
  int fd = maketemp(path, &tmp);
  if (fd < 0) {
    return std::string();
  }
  bool ok = fchmod(fd, mode) == 0;
  if (ok && old != nullptr && geteuid() == 0) {
    // An administrator editing an operator's file leaves it the operator's.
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

// The stop signals that are not ignored, blocked until restore().
struct held {
  sigset_t stops;
  sigset_t before;
};

void hold(held *h) {
  sigemptyset(&h->stops);
  for (int sig : stopsignals) {
    struct sigaction sa;
    if (sigaction(sig, nullptr, &sa) == 0 && sa.sa_handler != SIG_IGN) {
      sigaddset(&h->stops, sig);
    }
  }
  sigprocmask(SIG_BLOCK, &h->stops, &h->before);
}

// The first stop signal that came since hold(), taken so that it does not
// end the run when the mask is restored; 0 if none came.
int stopped(held *h) {
  sigset_t pending;
  if (sigpending(&pending) != 0) {
    return 0;
  }
  int first = 0;
  for (int sig : stopsignals) {
    if (sigismember(&h->stops, sig) == 1 && sigismember(&pending, sig) == 1) {
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, sig);
      const struct timespec now = {0, 0};
      if (sigtimedwait(&one, nullptr, &now) == sig && first == 0) {
        first = sig;
      }
    }
  }
  return first;
}

void restore(held *h) {
  sigprocmask(SIG_SETMASK, &h->before, nullptr);
}

bool sametime(const struct timespec &a, const struct timespec &b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A second name, a chmod or a write that kept size and modification time
// all change the change time or the link count.
bool same(const struct stat &st, const recordstamp &s) {
  return st.st_dev == s.dev && st.st_ino == s.ino && st.st_size == s.size &&
         st.st_nlink == s.links && sametime(st.st_mtim, s.mtime) &&
         sametime(st.st_ctim, s.ctime);
}

// A save that ends early: the temporary goes, errno stays as it was.
saveresult dropped(const std::string &tmp, held *h, saveresult r) {
  int err = errno;
  unlink(tmp.c_str());
  restore(h);
  errno = err;
  return r;
}

}  // namespace

std::string recordtarget(const char *path) {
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

loadresult loadrecord(const char *path, unsigned char *rec, recordstamp *stamp) {
  std::string target = recordtarget(path);
  // Looked at before it is opened, so that no FIFO or device is ever opened;
  // and again once open, in case it was swapped meanwhile.
  struct stat st;
  if (stat(path, &st) != 0) {
    return loadunreadable;  // errno from stat: ENOENT for no file
  }
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return loadunreadable;
  }
  int fd =
      open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return loadunreadable;
  }
  struct stat fst;
  if (fstat(fd, &fst) != 0 || !S_ISREG(fst.st_mode) || fst.st_dev != st.st_dev ||
      fst.st_ino != st.st_ino) {
    close(fd);
    errno = EINVAL;
    return loadunreadable;
  }
  unsigned char buf[recordsize + 1];  // one byte more tells a longer file
  size_t got = 0;
  while (got < sizeof buf) {
    ssize_t n = read(fd, buf + got, sizeof buf - got);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      int err = errno;
      close(fd);
      errno = err;
      return loadunreadable;
    }
    if (n == 0) {
      break;
    }
    got += static_cast<size_t>(n);
  }
  // Size and time as they are now that it has been read.
  bool known = fstat(fd, &fst) == 0;
  close(fd);
  if (!known) {
    return loadunreadable;
  }
  if (got < recordsize) {
    return loadshort;
  }
  if (got > recordsize) {
    return loadlong;
  }
  memcpy(rec, buf, recordsize);
  if (stamp != nullptr) {
    *stamp = {fst.st_dev,  fst.st_ino,  fst.st_size,
              fst.st_mtim, fst.st_ctim, fst.st_nlink};
  }
  return loadok;
}

std::string whynosave(const char *path, const char *shown, const recordstamp &stamp) {
  std::string target = recordtarget(path);
  std::string name = shown;
  if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    return name + " is not writable: " + strerror(errno);
  }
  if (stamp.links > 1) {
    return name + " has " + std::to_string(stamp.links) +
           " hard links; saving replaces it, which would leave the others with the old "
           "record";
  }
  // In a folder with the sticky bit only the file's owner, the folder's owner
  // or root may replace the file, however writable both are.
  struct stat dst, fst;
  uid_t me = geteuid();
  if (me != 0 && stat(dirof(target.c_str()).c_str(), &dst) == 0 &&
      (dst.st_mode & S_ISVTX) != 0 && dst.st_uid != me &&
      lstat(target.c_str(), &fst) == 0 && fst.st_uid != me) {
    return name +
           " cannot be replaced: it is another user's file in a folder with the "
           "sticky bit";
  }
  // The trial file takes what the save's new file will: a whole record,
  // synced, so that a full disk or quota shows now. A stop signal waits until
  // it is gone again.
  held h;
  hold(&h);
  std::string probe;
  int fd = maketemp(target.c_str(), &probe);
  int err = errno;
  bool ok = fd >= 0;
  if (ok) {
    static const unsigned char zeros[recordsize] = {};
    ok = writeall(fd, zeros, recordsize) && fsync(fd) == 0;
    err = errno;
    if (close(fd) != 0 && ok) {
      ok = false;
      err = errno;
    }
    unlink(probe.c_str());
  }
  restore(&h);
  if (!ok) {
    return "No new file can be created beside " + name + ": " + strerror(err);
  }
  return std::string();
}

std::string unreadablewhy(const char *path, int err) {
  struct stat st;
  if (err == EINVAL && stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
    return "not a regular file";
  }
  return strerror(err);
}

std::string changedmessage(const char *shown) {
  return std::string(shown) + " was changed by another program after it was loaded";
}

std::string loadmessage(loadresult r, const char *shown) {
  switch (r) {
    case loadok:
      break;
    case loadunreadable:
      return std::string("Cannot read ") + shown + "\n";
    case loadshort:
      return std::string("Error in ") + shown + " : not enough data\n";
    case loadlong:
      return std::string("Error in ") + shown + " : too much data\n";
  }
  return std::string();
}

std::string cannotupdate(const char *shown, const std::string &why) {
  return std::string("Cannot update ") + shown + "\n" + why + "\n";
}

int saveended(saveresult r, int stopsignal, const char *shown, std::string *message) {
  int err = errno;
  message->clear();
  switch (r) {
    case saved:
      return 0;
    case savefailed:
      *message = cannotupdate(shown, strerror(err));
      return 1;
    case savechanged:
      *message = cannotupdate(shown, changedmessage(shown));
      return 1;
    case savestopped:
      break;
  }
  return 128 + stopsignal;  // stopped before the new record replaced the old
}

saveresult saverecord(const char *path, const unsigned char *rec,
                      const recordstamp *loaded, int *stopsignal) {
  return savefile(path, rec, recordsize, loaded, stopsignal);
}

saveresult savefile(const char *path, const unsigned char *data, size_t size,
                    const recordstamp *loaded, int *stopsignal) {
  *stopsignal = 0;
  // A file that is a symbolic link keeps being one: the file it points to is
  // the one replaced.
  std::string target = recordtarget(path);
  path = target.c_str();
  struct stat st;
  bool exists = stat(path, &st) == 0;
  mode_t mode = exists ? (st.st_mode & 07777) : newfilemode();
  held h;
  hold(&h);
  std::string tmp = writetemp(path, data, size, mode, exists ? &st : nullptr);
  if (tmp.empty()) {
    return dropped(tmp, &h, savefailed);
  }
  if ((*stopsignal = stopped(&h)) != 0) {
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
  syncdir(dirof(path));
  return saved;
}

saveresult createrecord(const char *path, const unsigned char *rec, int *stopsignal) {
  *stopsignal = 0;
  held h;
  hold(&h);
  std::string tmp = writetemp(path, rec, recordsize, newfilemode(), nullptr);
  if (tmp.empty()) {
    return dropped(tmp, &h, savefailed);
  }
  if ((*stopsignal = stopped(&h)) != 0) {
    return dropped(tmp, &h, savestopped);
  }
  // link() refuses to replace an existing file, where rename() would not.
  if (link(tmp.c_str(), path) != 0) {
    return dropped(tmp, &h, savefailed);
  }
  unlink(tmp.c_str());
  syncdir(dirof(path));
  return saved;  // the stop signals stay blocked, as after saverecord
}
