#include "lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int heldfd = -1;
std::string heldpath;

// Who holds the lock, from what the holder wrote into the lock file.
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

void writeholder(int fd, const char *program) {
  std::string line = std::to_string(getpid()) + " " + program + "\n";
  if (ftruncate(fd, 0) == 0 &&
      pwrite(fd, line.data(), line.size(), 0) != static_cast<ssize_t>(line.size())) {
    // Only a refused run reads it, to name the holder; the lock holds anyway.
  }
}

std::string busy(const char *shown, const std::string &holder) {
  return std::string(shown) + " is being edited by " +
         (holder.empty() ? "another process" : holder);
}

std::string cannotcreate(const char *shown, int err) {
  return std::string("No new file can be created beside ") + shown + ": " + strerror(err);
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
  std::string lock = lockpath(path);
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // The holder removes the lock file before it lets go of it, so a file
  // locked here may have been removed or replaced meanwhile: then again.
  for (int attempt = 0; attempt < 100; attempt++) {
    bool writable = true;
    int fd = open(lock.c_str(), O_RDWR | O_CREAT | flags, 0644);
    if (fd < 0 && errno == EACCES) {
      // A lock file left behind by another user's killed run, or no right
      // to create one: a file that can be read can still be locked.
      int err = errno;
      writable = false;
      fd = open(lock.c_str(), O_RDONLY | flags);
      if (fd < 0) {
        errno = err;
      }
    }
    if (fd < 0) {
      *why = cannotcreate(shown, errno);
      return lockfailed;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      *why = cannotcreate(shown, EEXIST);  // something else has its name
      return lockfailed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int err = errno;
      if (err == EWOULDBLOCK) {
        *why = busy(shown, readholder(fd));
        close(fd);
        return lockbusy;
      }
      close(fd);
      *why = std::string(shown) + " cannot be locked: " + strerror(err);
      return lockfailed;
    }
    struct stat now;
    if (stat(lock.c_str(), &now) != 0 || now.st_dev != st.st_dev ||
        now.st_ino != st.st_ino) {
      close(fd);
      continue;
    }
    if (!writable) {
      // Held here, so left behind: replaced by one this run can write.
      if (unlink(lock.c_str()) == 0) {
        close(fd);
        continue;
      }
    } else {
      if (st.st_uid == geteuid() && fchmod(fd, 0644) != 0) {
        // Readable by others only so that they can name the holder.
      }
      writeholder(fd, program);
    }
    heldfd = fd;
    heldpath = lock;
    return locked;
  }
  *why = busy(shown, std::string());  // taken and given up faster than here
  return lockbusy;
}

void unlockrecord() {
  if (heldfd < 0) {
    return;
  }
  // Removed while still held: a run that opened it meanwhile sees it gone
  // once it has the lock, and tries again with a new one.
  unlink(heldpath.c_str());
  close(heldfd);
  heldfd = -1;
}
