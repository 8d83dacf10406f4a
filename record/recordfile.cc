#include "recordfile.h"

#include <fcntl.h>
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
#include <vector>

#include "atomicfile.h"
#include "job.h"
#include "lock.h"
#include "record.h"
#include "regularfile.h"
#include "samefile.h"
#include "sizes.h"
#include "stopsignals.h"
#include "writeall.h"

loadresult loadrecord(const char *path, unsigned char *rec, recordstamp *stamp) {
  std::string target = filetarget(path);
  // Looked at before it is opened, so that no FIFO or device is ever opened;
  // and again once open, in case it was swapped meanwhile.
  struct stat st;
  if (stat(path, &st) != 0) {
    return loadunreadable;  // errno from stat: ENOENT for no file
  }
  int fd;
  switch (regularopen(target.c_str(), st, &fd, O_NOFOLLOW)) {
    case regularopened:
      break;
    case regularkind:
      errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
      return loadunreadable;
    case regularfailed:
      return loadunreadable;
    case regularchanged:
      errno = EINVAL;
      return loadunreadable;
  }
  struct stat fst;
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
  std::string target = filetarget(path);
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
  if (me != 0 && stat(folderof(target.c_str()).c_str(), &dst) == 0 &&
      (dst.st_mode & S_ISVTX) != 0 && dst.st_uid != me &&
      lstat(target.c_str(), &fst) == 0 && fst.st_uid != me) {
    return name +
           " cannot be replaced: it is another user's file in a folder with the "
           "sticky bit";
  }
  // The trial file takes what the save's new file will: a whole record,
  // synced, so that a full disk or quota shows now. A stop signal waits until
  // it is gone again.
  heldstops h;
  holdstops(&h);
  std::string probe;
  int fd = maketemporary(target.c_str(), &probe, locktemporary);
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
  releasestops(&h);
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

std::vector<recordpart> recordparts(const char *record) {
  std::string target = filetarget(record);
  return {{record, "record", true},
          {sizespath(target.c_str()), "record's sizes file", true},
          {lockpath(target.c_str()), "record's lock file", false},
          {jobpath(target.c_str()), "record's job file", true}};
}

bool recordpartof(const char *name, const char *record, recordpart *part) {
  for (const recordpart &p : recordparts(record)) {
    if (samefile(name, p.path.c_str())) {
      *part = p;
      return true;
    }
  }
  return false;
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
  return savefile(path, rec, recordsize, loaded, stopsignal, locktemporary);
}

saveresult createrecord(const char *path, const unsigned char *rec, int *stopsignal) {
  return createfile(path, rec, recordsize, stopsignal, locktemporary);
}
