#include "inifile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "record.h"

loadresult loadrecord(const char *path, unsigned char *rec) {
  FILE *ini = fopen(path, "rb");
  if (ini == nullptr) {
    return loadunreadable;
  }
  unsigned char buf[recordsize];
  loadresult result = loadok;
  for (int i = 0; i < recordsize; i++) {
    int c = getc(ini);
    if (c == EOF) {
      result = ferror(ini) ? loadunreadable : loadshort;
      break;
    }
    buf[i] = static_cast<unsigned char>(c);
  }
  if (result == loadok && getc(ini) != EOF) {
    result = loadlong;
  }
  if (result == loadok && ferror(ini)) {
    result = loadunreadable;
  }
  fclose(ini);
  if (result == loadok) {
    memcpy(rec, buf, recordsize);
  }
  return result;
}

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

bool writeall(int fd, const unsigned char *p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Writes rec to a fresh temporary file beside path and syncs it. Returns the
// temporary's name, or an empty string with errno set.
std::string writetemp(const char *path, const unsigned char *rec, mode_t mode,
                      const struct stat *old) {
  std::string tmp = std::string(path) + ".XXXXXX";
  int fd = mkstemp(&tmp[0]);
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
  ok = ok && writeall(fd, rec, recordsize) && fsync(fd) == 0;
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

}  // namespace

bool saverecord(const char *path, const unsigned char *rec) {
  // A roll.ini that is a symbolic link keeps being one: the file it points to
  // is the one replaced.
  std::string target = path;
  struct stat lst;
  if (lstat(path, &lst) == 0 && S_ISLNK(lst.st_mode)) {
    char *real = realpath(path, nullptr);
    if (real != nullptr) {
      target = real;
      free(real);
    }
  }
  path = target.c_str();
  struct stat st;
  bool exists = stat(path, &st) == 0;
  mode_t mode = exists ? (st.st_mode & 07777) : newfilemode();
  std::string tmp = writetemp(path, rec, mode, exists ? &st : nullptr);
  if (tmp.empty()) {
    return false;
  }
  if (rename(tmp.c_str(), path) != 0) {
    int err = errno;
    unlink(tmp.c_str());
    errno = err;
    return false;
  }
  syncdir(dirof(path));
  return true;
}

bool createrecord(const char *path, const unsigned char *rec) {
  std::string tmp = writetemp(path, rec, newfilemode(), nullptr);
  if (tmp.empty()) {
    return false;
  }
  // link() refuses to replace an existing file, where rename() would not.
  bool ok = link(tmp.c_str(), path) == 0;
  int err = errno;
  unlink(tmp.c_str());
  if (!ok) {
    errno = err;
    return false;
  }
  syncdir(dirof(path));
  return true;
}
