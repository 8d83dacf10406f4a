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

namespace {

const int nstops = stopsignalcount;

int heldfd = -1;
std::string heldpath;
off_t heldend = 0;  // where the next line of the lock file goes
// What the stop signals' handler removes, while holding is set.
const char *volatile heldname = nullptr;
volatile sig_atomic_t holding = 0;
// The stop signals caught while the lock is held, and their actions before.
bool caught[nstops];
struct sigaction uncaught[nstops];

// A lock file holds one short line and the names of a few temporary files:
// no more of a left one is read.
const size_t lockfilelimit = 4096;
// The letters of the six that end a temporary file's name.
const int templetters = 6;

void blockstops(sigset_t *before) {
  sigset_t stops;
  sigemptyset(&stops);
  for (int sig : stopsignals) {
    sigaddset(&stops, sig);
  }
  sigprocmask(SIG_BLOCK, &stops, before);
}

// A stop signal while the lock is held: the lock file goes, then the signal
// ends the program as it would have. The other stop signals are blocked
// meanwhile, so the file is removed once, before another run can make a new
// one of that name.
void stopremoveslock(int sig) {
  if (holding) {
    unlink(heldname);
    holding = 0;
  }
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);  // delivered once the handler returns
}

void catchstops() {
  struct sigaction sa = {};
  sa.sa_handler = stopremoveslock;
  sigemptyset(&sa.sa_mask);
  for (int sig : stopsignals) {
    sigaddset(&sa.sa_mask, sig);
  }
  for (int i = 0; i < nstops; i++) {
    struct sigaction now;
    // An ignored signal stays ignored (nohup); a program's own handler stays.
    caught[i] = sigaction(stopsignals[i], nullptr, &now) == 0 &&
                now.sa_handler == SIG_DFL && (now.sa_flags & SA_SIGINFO) == 0 &&
                sigaction(stopsignals[i], &sa, &uncaught[i]) == 0;
  }
}

void uncatchstops() {
  for (int i = 0; i < nstops; i++) {
    if (caught[i]) {
      sigaction(stopsignals[i], &uncaught[i], nullptr);
      caught[i] = false;
    }
  }
}

// Who holds the lock, from the first line the holder wrote into the file.
std::string readholder(int fd) {
  char buf[64];
  ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
  if (n <= 0) {
    return std::string();
  }
  buf[n] = '\0';
  char *end;
  long pid = strtol(buf, &end, 10);
  if (end == buf || pid <= 0 || *end != ' ') {
    return std::string();
  }
  std::string name;
  for (const char *p = end + 1; *p != '\0' && *p != '\n'; p++) {
    if (*p <= ' ' || *p > '~') {
      return "process " + std::to_string(pid);
    }
    name += *p;
  }
  if (name.empty()) {
    return "process " + std::to_string(pid);
  }
  return "process " + std::to_string(pid) + " (" + name + ")";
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
  std::string record = lastname(path);
  struct stat rec;
  bool haverecord = lstat(path, &rec) == 0;
  // A line cut short (the end of what was read) is no name.
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos;
       at = end + 1) {
    std::string name = text.substr(at, end - at);
    if (!istempname(name, record)) {
      continue;  // the holder's line, or no name of a temporary
    }
    std::string tmp = dir + name;
    struct stat st;
    if (lstat(tmp.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > recordsize) {
      continue;
    }
    bool onlyname =
        st.st_nlink == 1 || (st.st_nlink == 2 && haverecord && st.st_dev == rec.st_dev &&
                             st.st_ino == rec.st_ino);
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
      continue;  // removed as it was looked at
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
        *why = busy(shown, readholder(fd));
        close(fd);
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
  sigset_t before;
  blockstops(&before);
  lockresult r = takelock(path, lockpath(path), shown, program, why);
  if (r == locked) {
    heldname = heldpath.c_str();
    holding = 1;
    catchstops();
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return r;
}

void locktemporary(const char *path) {
  if (heldfd < 0) {
    return;
  }
  std::string line = lastname(path) + "\n";
  if (pwrite(heldfd, line.data(), line.size(), heldend) ==
      static_cast<ssize_t>(line.size())) {
    heldend += static_cast<off_t>(line.size());
  }
}

void unlockrecord() {
  if (heldfd < 0) {
    return;
  }
  sigset_t before;
  blockstops(&before);
  holding = 0;
  // Removed while still held: a run that opened it meanwhile sees it gone
  // once it has the lock, and tries again with a new one.
  unlink(heldpath.c_str());
  close(heldfd);
  heldfd = -1;
  uncatchstops();
  sigprocmask(SIG_SETMASK, &before, nullptr);
}
