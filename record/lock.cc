#include "lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "filekind.h"
#include "record.h"
#include "sizes.h"

namespace {

int heldfd = -1;
std::string heldpath;
off_t heldend = 0;  // where the next line of the lock file goes
// What a stop signal removes, while holding is set.
const char *volatile heldname = nullptr;
volatile sig_atomic_t holding = 0;

// A lock file holds one short line and the names of a few temporary files:
// no more of a left one is read.
const size_t lockfilelimit = 4096;
// The letters of the six that end a temporary file's name.
const int templetters = 6;

// What a stop signal removes while the lock is held: the lock file, once
// (the other stop signals are held meanwhile), before another run can make a
// new one of that name.
void removeheldlock() {
  if (holding) {
    unlink(heldname);
    holding = 0;
  }
}

// Who holds the lock, from the first line the holder wrote into the file;
// its process id in *pid, or 0.
std::string readholder(int fd, long *pid) {
  char buf[64];
  *pid = 0;
  ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
  if (n <= 0) {
    return std::string();
  }
  buf[n] = '\0';
  char *end;
  long id = strtol(buf, &end, 10);
  if (end == buf || id <= 0 || *end != ' ') {
    return std::string();
  }
  *pid = id;
  std::string name;
  for (const char *p = end + 1; *p != '\0' && *p != '\n'; p++) {
    if (*p <= ' ' || *p > '~') {
      return "process " + std::to_string(id);
    }
    name += *p;
  }
  if (name.empty()) {
    return "process " + std::to_string(id);
  }
  return "process " + std::to_string(id) + " (" + name + ")";
}

// Into a lock file this run has just made.
void writeholder(int fd, const char *program) {
  std::string line = std::to_string(getpid()) + " " + program + "\n";
  heldend = 0;
  if (pwrite(fd, line.data(), line.size(), 0) == static_cast<ssize_t>(line.size())) {
    heldend = static_cast<off_t>(line.size());
  }
  // Only a refused run reads it, to name the holder; the lock holds anyway.
}

std::string busy(const char *shown, const std::string &holder) {
  return std::string(shown) + " is being edited by " +
         (holder.empty() ? "another process" : holder);
}

std::string cannotcreate(const char *shown, int err) {
  return std::string("No new file can be created beside ") + shown + ": " + strerror(err);
}

// "roll.ini cannot be locked: .roll.ini.lock is a FIFO"
std::string refused(const char *shown, const std::string &lock, const std::string &what) {
  return std::string(shown) + " cannot be locked: " + lock + " " + what;
}

std::string lastname(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "roll.ini.XXXXXX" for the record "roll.ini": the name of a temporary file.
bool istempname(const std::string &name, const std::string &record) {
  if (name.size() != record.size() + 1 + templetters ||
      name.compare(0, record.size(), record) != 0 || name[record.size()] != '.') {
    return false;
  }
  for (size_t i = record.size() + 1; i < name.size(); i++) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c > 0x7f || !isalnum(c)) {
      return false;
    }
  }
  return true;
}

// A line of the lock file naming a temporary this run made, of the record,
// of its sizes file or of its job: "roll.ini.XXXXXX DEV INO", both numbers in
// decimal.
bool temporaryline(const std::string &line, const std::string &record,
                   const std::string &sizes, std::string *name, dev_t *dev, ino_t *ino) {
  size_t space = line.find(' ');
  if (space == std::string::npos) {
    return false;
  }
  *name = line.substr(0, space);
  unsigned long long d, i;
  char end;
  if ((!istempname(*name, record) && !istempname(*name, sizes) &&
       !istempname(*name, record + jobsuffix)) ||
      sscanf(line.c_str() + space, " %llu %llu%c", &d, &i, &end) != 2 ||
      line.find_first_not_of("0123456789 ", space) != std::string::npos) {
    return false;
  }
  *dev = static_cast<dev_t>(d);
  *ino = static_cast<ino_t>(i);
  return true;
}

bool later(const struct timespec &a, const struct timespec &b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// Removes the temporary files named in the left lock file open at fd, as
// lockrecord() describes. path is the record; lockst the lock file's stat.
void removeleft(int fd, const char *path, const std::string &lock,
                const struct stat &lockst, const struct timespec &taken) {
  char buf[lockfilelimit];
  ssize_t n = pread(fd, buf, sizeof buf, 0);
  if (n <= 0) {
    return;
  }
  std::string text(buf, static_cast<size_t>(n));
  std::string dir = lock.substr(0, lock.size() - lastname(lock).size());
  // The record's temporaries, and those of its sizes file and its job,
  // saved under the same lock.
  std::string record = lastname(path), sizes = sizespath(path);
  struct stat rec, siz, job;
  bool haverecord = lstat(path, &rec) == 0;
  bool havesizes = lstat(sizes.c_str(), &siz) == 0;
  bool havejob = lstat((std::string(path) + jobsuffix).c_str(), &job) == 0;
  sizes = lastname(sizes);
  // A line cut short (the end of what was read) is no name.
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos;
       at = end + 1) {
    std::string line = text.substr(at, end - at);
    dev_t dev;
    ino_t ino;
    std::string name;
    if (!temporaryline(line, record, sizes, &name, &dev, &ino)) {
      continue;  // the holder's line, or no temporary this run can prove it made
    }
    bool ofrecord = istempname(name, record),
         ofjob = istempname(name, record + jobsuffix);
    std::string tmp = dir + name;
    struct stat st;
    off_t largest = ofjob      ? off_t(joblimit)
                    : ofrecord ? off_t(recordsize)
                               : off_t(sizeslimit);
    if (lstat(tmp.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > largest ||
        st.st_dev != dev || st.st_ino != ino) {
      continue;
    }
    // A new file has for a moment its own name as its second.
    const struct stat &made = ofrecord ? rec : ofjob ? job : siz;
    bool havemade = ofrecord ? haverecord : ofjob ? havejob : havesizes;
    bool onlyname =
        st.st_nlink == 1 || (st.st_nlink == 2 && havemade && st.st_dev == made.st_dev &&
                             st.st_ino == made.st_ino);
    bool owner = lockst.st_uid == 0 || st.st_uid == lockst.st_uid;
    if (onlyname && owner && !later(st.st_ctim, taken) && !later(st.st_mtim, taken)) {
      unlink(tmp.c_str());
    }
  }
}

lockresult takelock(const char *path, const std::string &lock, const char *shown,
                    const char *program, std::string *why) {
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  for (int attempt = 0; attempt < 100; attempt++) {
    int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | flags, 0644);
    if (fd >= 0) {
      // Made by this run. Readable by others so that they can name the holder.
      if (fchmod(fd, 0644) != 0) {
        // Then a refused run of another user says "another process".
      }
      struct stat st, now;
      if (fstat(fd, &st) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        close(fd);
        if (err == EWOULDBLOCK) {
          continue;  // taken for a left one by a run that found it unlocked
        }
        unlink(lock.c_str());
        *why = refused(shown, lock, std::string("cannot be locked: ") + strerror(err));
        return lockfailed;
      }
      // Held here; but a run that found it before it was held may have
      // removed it as left behind.
      if (lstat(lock.c_str(), &now) != 0 || now.st_dev != st.st_dev ||
          now.st_ino != st.st_ino) {
        close(fd);
        continue;
      }
      writeholder(fd, program);
      heldfd = fd;
      heldpath = lock;
      return locked;
    }
    if (errno != EEXIST) {
      *why = cannotcreate(shown, errno);
      return lockfailed;
    }

    // Something has the lock's name. It is looked at before it is opened, so
    // that no FIFO or device is ever opened, and again once open.
    struct stat lst;
    if (lstat(lock.c_str(), &lst) != 0) {
      if (errno == ENOENT) {
        continue;  // gone meanwhile
      }
      *why = refused(shown, lock, std::string("cannot be looked at: ") + strerror(errno));
      return lockfailed;
    }
    if (!S_ISREG(lst.st_mode)) {
      *why = refused(shown, lock, std::string("is ") + filekind(lst.st_mode));
      return lockfailed;
    }
    if (lst.st_nlink == 0) {
      continue;  // found as its holder removed it: gone meanwhile
    }
    if (lst.st_nlink != 1) {
      *why = refused(
          shown, lock,
          "is a hard link to another file (" + std::to_string(lst.st_nlink) + " links)");
      return lockfailed;
    }
    // Read only: a lock file this run did not make is never written to.
    fd = open(lock.c_str(), O_RDONLY | flags);
    if (fd < 0) {
      int err = errno;
      if (err == ENOENT || err == ELOOP) {
        continue;  // removed or replaced meanwhile
      }
      if (err == EACCES && lst.st_uid != geteuid()) {
        *why =
            refused(shown, lock, "is another user's file, which this user cannot read");
      } else {
        *why = refused(shown, lock, std::string("cannot be opened: ") + strerror(err));
      }
      return lockfailed;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_dev != lst.st_dev || st.st_ino != lst.st_ino ||
        st.st_nlink != 1) {
      close(fd);
      continue;  // changed meanwhile: looked at again
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int err = errno;
      if (err == EWOULDBLOCK) {
        // Held by the run that made it, or by one taking over a file left by
        // a run that ended: then it names a process gone, or is no longer in
        // place once taken over, and is looked at again a moment later.
        long pid;
        std::string holder = readholder(fd, &pid);
        struct stat now;
        bool inplace = lstat(lock.c_str(), &now) == 0 && now.st_dev == st.st_dev &&
                       now.st_ino == st.st_ino;
        bool gone = pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        close(fd);
        if (!inplace || gone) {
          const struct timespec moment = {0, 1000000};
          nanosleep(&moment, nullptr);
          continue;
        }
        *why = busy(shown, holder);
        return lockbusy;
      }
      close(fd);
      *why = refused(shown, lock, std::string("cannot be locked: ") + strerror(err));
      return lockfailed;
    }
    struct timespec taken;
    clock_gettime(CLOCK_REALTIME, &taken);
    struct stat now;
    if (lstat(lock.c_str(), &now) != 0 || now.st_dev != st.st_dev ||
        now.st_ino != st.st_ino) {
      close(fd);
      continue;  // its holder removed it before letting go
    }
    // Held here, so left behind by a run that ended. While it is held and in
    // place no other run can take the lock: what that run left goes first.
    removeleft(fd, path, lock, st, taken);
    if (unlink(lock.c_str()) != 0) {
      int err = errno;
      close(fd);
      *why =
          refused(shown, lock,
                  std::string("is left from a run that ended and cannot be removed: ") +
                      strerror(err));
      return lockfailed;
    }
    close(fd);
  }
  *why = busy(shown, std::string());  // taken and given up faster than here
  return lockbusy;
}

}  // namespace

std::string lockpath(const char *path) {
  const char *slash = strrchr(path, '/');
  if (slash == nullptr) {
    return std::string(".") + path + ".lock";
  }
  return std::string(path, slash + 1 - path) + "." + (slash + 1) + ".lock";
}

lockresult lockrecord(const char *path, const char *shown, const char *program,
                      std::string *why) {
  static bool atexitdone = false;
  if (!atexitdone) {
    atexit(unlockrecord);
    atexitdone = true;
  }
  why->clear();
  // A stop signal waits until the lock is either taken, with the handler
  // that removes it in place, or not.
  heldstops h;
  holdstops(&h);
  lockresult r = takelock(path, lockpath(path), shown, program, why);
  if (r == locked) {
    heldname = heldpath.c_str();
    holding = 1;
    stopscatch(removeheldlock);
  }
  releasestops(&h);
  return r;
}

void locktemporary(const char *path, int fd) {
  struct stat st;
  if (heldfd < 0 || fstat(fd, &st) != 0) {
    return;
  }
  std::string line = lastname(path) + " " +
                     std::to_string(static_cast<unsigned long long>(st.st_dev)) + " " +
                     std::to_string(static_cast<unsigned long long>(st.st_ino)) + "\n";
  if (pwrite(heldfd, line.data(), line.size(), heldend) ==
      static_cast<ssize_t>(line.size())) {
    heldend += static_cast<off_t>(line.size());
  }
}

void unlockrecord() {
  if (heldfd < 0) {
    return;
  }
  heldstops h;
  holdstops(&h);
  holding = 0;
  // Removed while still held: a run that opened it meanwhile sees it gone
  // once it has the lock, and tries again with a new one.
  unlink(heldpath.c_str());
  close(heldfd);
  heldfd = -1;
  stopsuncatch(removeheldlock);
  releasestops(&h);
}

void lockforget() {
  if (heldfd >= 0) {
    holding = 0;
    close(heldfd);
    heldfd = -1;
  }
}
