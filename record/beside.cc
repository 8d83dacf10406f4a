/*
 * Reads a whole small file into a string after a chain of checks that runs from the name to the
 * open descriptor. lstat and stat judge the name first, regularopen then gets that stat along with
 * the path, and a last fstat leaves the caller the stat of the file actually read.
 */
#include "beside.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "filekind.h"
#include "ownlink.h"
#include "regularfile.h"
#include "samefile.h"

besideresult readbeside(const char *path, const std::vector<besidenot> &others,
                        size_t limit, std::string *text, struct stat *st,
                        std::string *why) {
  const std::string name = path;
  auto bad = [why](const std::string &what) {
    *why = what;
    return besidebad;
  };
  struct stat lst;
  // lstat sees the link itself, so a dangling link goes on to be refused below; stat alone would
  // give ENOENT for it and pass it off as no file.
  if (lstat(path, &lst) != 0) {
    if (errno == ENOENT) {
      return besidenone;
    }
    return bad("Cannot read " + name + ": " + strerror(errno));
  }
  // Found by name, never given: root follows no link another user could
  // swap to one of root's files.
  if (S_ISLNK(lst.st_mode) && geteuid() == 0) {
    std::string foreign = foreignlink(path);
    if (!foreign.empty()) {
      return bad(name + " is " + foreign);
    }
  }
  if (stat(path, st) != 0) {
    return bad(name + " is a symbolic link to a missing file");
  }
  if (!S_ISREG(st->st_mode)) {
    return bad(name + " is " + filekind(st->st_mode) + ", not a regular file");
  }
  // Saving it would replace what the name leads to: checked before it is
  // opened.
  for (const besidenot &o : others) {
    if (samefile(path, o.path.c_str())) {
      return bad(name + " is " + o.what + ", by another name");
    }
  }
  int fd;
  regularresult opened = regularopen(path, *st, &fd);
  if (opened == regularfailed) {
    return bad("Cannot read " + name + ": " + strerror(errno));
  }
  if (opened != regularopened) {
    return bad("Cannot read " + name + ": it changed while it was opened");
  }
  text->clear();
  char buf[1024];
  // Going on at exactly limit bytes lets one more read tell a file that just fits from a longer
  // one, which the caller knows by a size above limit.
  while (text->size() <= limit) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      int err = errno;
      close(fd);
      return bad("Cannot read " + name + ": " + strerror(err));
    }
    if (n == 0) {
      break;
    }
    text->append(buf, size_t(n));
  }
  bool known = fstat(fd, st) == 0;
  // Kept before close, which may overwrite errno.
  int err = errno;
  close(fd);
  if (!known) {
    return bad("Cannot read " + name + ": " + strerror(err));
  }
  return besideread;
}
