#include "outputfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "atomicfile.h"
#include "filekind.h"
#include "ownlink.h"
#include "stopsignals.h"

namespace {

const size_t outputbuffer = 1 << 16;

// The named temporaries of the outputs open now, removed by a stop signal
// that would otherwise end the program with them left behind: each by its
// folder, open, and its last name.
const int slots = 4;
char leftname[slots][NAME_MAX + 1];
int leftdir[slots];
volatile sig_atomic_t left[slots];  // leftname[i] names one

void removetemporaries() {
  for (int i = 0; i < slots; i++) {
    if (left[i]) {
      unlinkat(leftdir[i], leftname[i], 0);
      left[i] = 0;
    }
  }
}

// Notes (or, with nullptr, forgets) the named temporary of slot *slot, name
// in the folder at dir; the stop signals that would end the program
// unhandled get the handler that removes it while any is noted. A program's
// own handler, or an ignored signal, is left as it is: such a program ends
// by itself, dropping its outputs. A program that exits with one still
// noted (out of memory, say) removes it too.
void notetemporary(int dir, const char *name, int *slot) {
  static bool atexitdone = false;
  if (!atexitdone) {
    atexit(removetemporaries);
    atexitdone = true;
  }
  heldstops h;
  holdstops(&h);
  bool any = false;
  for (int i = 0; i < slots; i++) {
    any = any || left[i];
  }
  if (name != nullptr) {
    for (int i = 0; i < slots && *slot < 0 && strlen(name) <= NAME_MAX; i++) {
      if (!left[i]) {
        strcpy(leftname[i], name);
        leftdir[i] = dir;
        left[i] = 1;
        *slot = i;
      }
    }
    if (!any && *slot >= 0) {
      stopscatch(removetemporaries);
    }
  } else if (*slot >= 0) {
    left[*slot] = 0;
    *slot = -1;
    bool still = false;
    for (int i = 0; i < slots; i++) {
      still = still || left[i];
    }
    if (!still) {
      stopsuncatch(removetemporaries);
    }
  }
  releasestops(&h);
}

mode_t newfilemode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

void syncdir(int dir) {
  int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);  // the new name is in place; a failure here cannot be undone
    close(fd);
  }
}

std::string lastname(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Removes, from the folder at dir, the temporaries of outputs named base
// that runs killed while they named them left (see temporarynameof): a
// regular file of this user's (any, for root), with one name, which no run
// holds locked (a run holds its new file locked from its open to its end).
void removeleftovers(int dir, const std::string &base) {
  int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR *d = fd >= 0 ? fdopendir(fd) : nullptr;
  if (d == nullptr) {
    if (fd >= 0) {
      close(fd);
    }
    return;
  }
  uid_t me = geteuid();
  while (struct dirent *e = readdir(d)) {
    std::string name = e->d_name;
    struct stat st, now;
    if (name.size() != base.size() + 7 ||
        name.compare(0, base.size() + 1, base + ".") != 0 ||
        fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode) || st.st_nlink != 1 || (st.st_uid != me && me != 0) ||
        !istemporaryof(name, base, st)) {
      continue;
    }
    int t = openat(dir, name.c_str(),
                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (t < 0) {
      continue;
    }
    if (fstat(t, &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
        flock(t, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
      unlinkat(dir, name.c_str(), 0);
    }
    close(t);
  }
  closedir(d);
}

// Names the unnamed file of out as its target, replacing what is there:
// through a temporary name, since a link never replaces. The temporary's
// name is its own (temporarynameof), so that the next output of that name
// removes it should this run be killed before the rename.
bool nameunnamed(outputfile *out) {
  const char *last = out->last.c_str();
  if (linkunnamed(out->fd, out->dirfd, last) == 0) {
    return true;
  }
  if (errno != EEXIST) {
    return false;
  }
  struct stat st;
  if (fstat(out->fd, &st) != 0) {
    return false;
  }
  for (uint64_t attempt = 0; attempt < 100; attempt++) {
    std::string tmp = temporarynameof(last, st, attempt);
    if (linkunnamed(out->fd, out->dirfd, tmp.c_str()) != 0) {
      if (errno == EEXIST) {
        continue;
      }
      return false;
    }
    if (renameat(out->dirfd, tmp.c_str(), out->dirfd, last) != 0) {
      int err = errno;
      unlinkat(out->dirfd, tmp.c_str(), 0);
      if (err == ENOENT) {
        continue;  // taken away by a run that found it no run's: again
      }
      errno = err;
      return false;
    }
    return true;
  }
  errno = EEXIST;
  return false;
}

// Whether st, of the file an output replaces, is where standard output or
// standard error already goes (a name such as /dev/stdout).
const char *standardstream(const struct stat &st) {
  const char *names[] = {"standard output", "standard error"};
  for (int fd = 1; fd <= 2; fd++) {
    struct stat s;
    if (fstat(fd, &s) == 0 && s.st_dev == st.st_dev && s.st_ino == st.st_ino) {
      return names[fd - 1];
    }
  }
  return nullptr;
}

// Why the file st is of (a symbolic link followed) cannot be replaced by an
// output; empty when it can.
std::string kindrefusal(const struct stat &st) {
  if (S_ISDIR(st.st_mode)) {
    return strerror(EISDIR);
  }
  if (!S_ISREG(st.st_mode)) {
    return std::string(filekind(st.st_mode)) + ", not a regular file";
  }
  if (const char *stream = standardstream(st)) {
    return std::string("the file ") + stream + " goes to";
  }
  return std::string();
}

// Why the existing file (or the name of none) at target cannot be replaced
// by an output; empty when it can.
std::string targetrefusal(const char *name) {
  struct stat lst, st;
  if (lstat(name, &lst) != 0) {
    if (errno != ENOENT) {
      return strerror(errno);
    }
    // No file of that name: its folder must be there.
    std::string dir = folderof(name);
    if (stat(dir.c_str(), &st) != 0) {
      return strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) {
      return strerror(ENOTDIR);
    }
    return std::string();
  }
  if (S_ISLNK(lst.st_mode)) {
    std::string foreign = foreignlink(name);
    if (!foreign.empty()) {
      return foreign;
    }
    if (stat(name, &st) != 0) {
      return errno == ENOENT ? "a symbolic link to a missing file" : strerror(errno);
    }
  } else {
    st = lst;
  }
  return kindrefusal(st);
}

// Why the file now at out's target cannot be replaced, looked at in the
// folder opened at the start: it may have become something else meanwhile.
// Empty when it can (or when it is gone).
std::string replacedrefusal(const outputfile *out) {
  struct stat st;
  if (fstatat(out->dirfd, out->last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? std::string() : strerror(errno);
  }
  return kindrefusal(st);
}

// Opens the target of out itself, for a live output. Never a FIFO or a
// device: looked at before (outputcheck) and after the open, which does not
// wait.
bool openlive(outputfile *out, const struct stat *seen, std::string *why) {
  int fd = openat(out->dirfd, out->last.c_str(),
                  O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                  newfilemode());
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    *why = strerror(errno);
    if (fd >= 0) {
      close(fd);
    }
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    *why = std::string(filekind(st.st_mode)) + ", not a regular file";
    return false;
  }
  if (seen != nullptr && (st.st_dev != seen->st_dev || st.st_ino != seen->st_ino)) {
    close(fd);
    *why = "it changed while it was opened";
    return false;
  }
  int fl = fcntl(fd, F_GETFL);
  if (ftruncate(fd, 0) != 0 || (fl >= 0 && fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) ||
      (out->stream = fdopen(fd, "w")) == nullptr) {
    *why = strerror(errno);
    close(fd);
    return false;
  }
  out->fd = fd;
  out->live = true;
  setvbuf(out->stream, nullptr, _IOFBF, outputbuffer);
  return true;
}

void closefolder(outputfile *out) {
  if (out->dirfd >= 0) {
    close(out->dirfd);
    out->dirfd = -1;
  }
}

// Opens the folder of out's target, the folder every later step of the
// output works in, and makes sure that what is there is what outputcheck
// looked at: the file name led to (seen), or no file in that folder.
bool openfolder(outputfile *out, const struct stat *seen, std::string *why) {
  std::string dir = folderof(out->target.c_str());
  out->last = lastname(out->target);
  struct stat dirbefore, dirnow, now;
  bool dirseen = stat(dir.c_str(), &dirbefore) == 0;
  out->dirfd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (out->dirfd < 0) {
    *why = strerror(errno);
    return false;
  }
  int there = fstatat(out->dirfd, out->last.c_str(), &now, AT_SYMLINK_NOFOLLOW);
  bool same =
      seen != nullptr
          ? there == 0 && now.st_dev == seen->st_dev && now.st_ino == seen->st_ino
          : there != 0 && errno == ENOENT && dirseen && fstat(out->dirfd, &dirnow) == 0 &&
                dirnow.st_dev == dirbefore.st_dev && dirnow.st_ino == dirbefore.st_ino;
  if (!same) {
    *why = "it changed while it was opened";
    return false;
  }
  return true;
}

}  // namespace

std::string outputcheck(const char *name, int flags) {
  if (strcmp(name, "-") == 0) {
    if ((flags & outputmaystdout) == 0) {
      return "standard output is not for this output";
    }
    if ((flags & outputbinary) != 0 && isatty(1)) {
      return "standard output is a terminal";
    }
    return std::string();
  }
  std::string why = targetrefusal(name);
  if (!why.empty()) {
    return why;
  }
  // The new file is made in the folder of the file it replaces; a live one
  // is the file itself, where there is one.
  std::string target = filetarget(name);
  bool live = (flags & outputlive) != 0 && access(target.c_str(), F_OK) == 0;
  std::string dir = folderof(target.c_str());
  if (access(live ? target.c_str() : dir.c_str(), live ? W_OK : W_OK | X_OK) != 0) {
    return strerror(errno);
  }
  return std::string();
}

bool outputopen(outputfile *out, const char *name, int flags, std::string *why) {
  *out = outputfile{};
  out->name = name;
  *why = outputcheck(name, flags);
  if (!why->empty()) {
    return false;
  }
  if (strcmp(name, "-") == 0) {
    out->tostdout = true;
    out->stream = stdout;
    out->fd = 1;
    return true;
  }
  // What was looked at is what is opened: the folder is opened once, and
  // the file found there must be the one the name led to.
  struct stat old;
  bool exists = stat(name, &old) == 0;
  out->target = filetarget(name);
  if (!openfolder(out, exists ? &old : nullptr, why)) {
    outputdrop(out);
    return false;
  }
  if ((flags & outputlive) != 0) {
    if (!openlive(out, exists ? &old : nullptr, why)) {
      outputdrop(out);
      return false;
    }
    return true;
  }
  removeleftovers(out->dirfd, out->last);
  mode_t mode = exists ? (old.st_mode & 07777) : newfilemode();
  int fd = openunnamed(out->dirfd);
  out->unnamed = fd >= 0;
  if (fd < 0) {
    // EISDIR: a kernel without O_TMPFILE; EOPNOTSUPP: a file system.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      *why = strerror(errno);
      outputdrop(out);
      return false;
    }
    for (uint64_t attempt = 0; fd < 0 && attempt < 100; attempt++) {
      out->temporary = lastname(temporaryname(out->last.c_str(), attempt));
      fd = openat(out->dirfd, out->temporary.c_str(),
                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0 && errno != EEXIST) {
        break;
      }
    }
    if (fd < 0) {
      *why = strerror(errno);
      out->temporary.clear();
      outputdrop(out);
      return false;
    }
    notetemporary(out->dirfd, out->temporary.c_str(), &out->slot);
  }
  out->fd = fd;
  // Held locked to the end of the run: a temporary name of it that a kill
  // leaves is then known to be no live run's (removeleftovers).
  bool ok = flock(fd, LOCK_EX) == 0 && fchmod(fd, mode) == 0;
  if (ok && exists && geteuid() == 0) {
    // An administrator's output over an operator's file stays the operator's.
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
      // A courtesy only.
    }
  }
  if (ok) {
    out->stream = fdopen(fd, "w");
    ok = out->stream != nullptr;
  }
  if (!ok) {
    *why = strerror(errno);
    outputdrop(out);
    return false;
  }
  setvbuf(out->stream, nullptr, _IOFBF, outputbuffer);
  return true;
}

bool outputcommit(outputfile *out, std::string *why) {
  if (out->stream == nullptr) {
    *why = strerror(EBADF);
    return false;
  }
  bool ok = fflush(out->stream) == 0 && !ferror(out->stream);
  int err = errno;
  if (out->tostdout) {
    out->stream = nullptr;
    if (!ok) {
      *why = strerror(err);
    }
    return ok;
  }
  if (ok && fsync(out->fd) != 0) {
    ok = false;
    err = errno;
  }
  if (out->live) {
    if (fclose(out->stream) != 0 && ok) {
      ok = false;
      err = errno;
    }
    out->stream = nullptr;
    out->fd = -1;
    closefolder(out);
    if (!ok) {
      *why = strerror(err);
    }
    return ok;
  }
  if (ok) {
    // The file it replaces may have become something else meanwhile.
    std::string refusal = replacedrefusal(out);
    if (!refusal.empty()) {
      *why = refusal;
      outputdrop(out);
      return false;
    }
    // Named at once: a stop signal waits until the name is in place, so that
    // no temporary name stays behind. Once it is, they stay held until the
    // program ends: the output is written, and a signal that comes now
    // finds nothing left to stop, so the run ends as written.
    heldstops h;
    holdstops(&h);
    ok = out->unnamed ? nameunnamed(out)
                      : renameat(out->dirfd, out->temporary.c_str(), out->dirfd,
                                 out->last.c_str()) == 0;
    err = errno;
    if (ok && !out->unnamed) {
      notetemporary(out->dirfd, nullptr, &out->slot);
      out->temporary.clear();
    }
    if (!ok) {
      releasestops(&h);
    }
  }
  if (!ok) {
    *why = strerror(err);
    outputdrop(out);
    return false;
  }
  fclose(out->stream);  // synced already: nothing is lost here
  out->stream = nullptr;
  out->fd = -1;
  syncdir(out->dirfd);
  closefolder(out);
  return true;
}

void outputdrop(outputfile *out) {
  if (out->tostdout) {
    out->stream = nullptr;
    return;
  }
  if (out->stream != nullptr) {
    fclose(out->stream);
  } else if (out->fd >= 0) {
    close(out->fd);
  }
  out->stream = nullptr;
  out->fd = -1;
  if (!out->temporary.empty()) {
    unlinkat(out->dirfd, out->temporary.c_str(), 0);
    notetemporary(out->dirfd, nullptr, &out->slot);
    out->temporary.clear();
  }
  closefolder(out);
}
