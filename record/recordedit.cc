#include "recordedit.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "lock.h"
#include "ownlink.h"
#include "record.h"

namespace {

// Whether path is a symbolic link to a missing file, through which a new
// record is never written: it would make a file wherever the link points.
bool danglinglink(const char *path) {
  struct stat st;
  return lstat(path, &st) == 0 && S_ISLNK(st.st_mode) && stat(path, &st) != 0;
}

std::string dangling(const char *shown) {
  return std::string(shown) + " is a symbolic link to a missing file";
}

// What editmakeonly says of a name that is taken: "roll.ini already exists".
std::string taken(const char *shown) {
  if (danglinglink(shown)) {
    return std::string(shown) + " already exists, as a symbolic link to a missing file\n";
  }
  return std::string(shown) + " already exists\n";
}

}  // namespace

int editbegin(const char *path, const char *program, editkind kind, bool reasons,
              unsigned char *rec, recordedit *e, std::string *message) {
  *e = recordedit{kind, path, filetarget(path), false, false, recordstamp{}};
  message->clear();
  std::string why;
  lockresult lock = lockrecord(e->target.c_str(), path, program, &why);
  if (lock == lockbusy || (lock == lockfailed && kind == editmakeonly)) {
    *message = why + "\n";
    return 1;
  }
  if (kind == editmakeonly) {
    // Refused before anything is written (a new record's sizes file is saved
    // first); the save itself makes sure again.
    struct stat st;
    if (lstat(path, &st) == 0) {
      *message = taken(path);
      return 1;
    }
    return 0;
  }
  loadresult r = loadrecord(e->target.c_str(), rec, &e->loaded);
  int err = errno;
  e->missing = r == loadunreadable && err == ENOENT;
  if (r != loadok && !(e->missing && kind == editormake)) {
    *message = loadmessage(r, path);
    if (reasons && r == loadunreadable) {
      message->pop_back();  // the line end, after which the reason goes
      *message += ": " + unreadablewhy(path, err) + "\n";
    }
    return 1;
  }
  e->exists = r == loadok;
  e->missing = false;
  if (!e->exists && danglinglink(path)) {
    *message = cannotupdate(path, dangling(path));
    return 1;
  }
  if (lock != locked) {
    *message = cannotupdate(path, why);
    return 1;
  }
  // Never saved through a link another user could swap.
  why = foreignlink(path);
  if (!why.empty()) {
    *message = cannotupdate(path, std::string(path) + " is " + why);
    return 1;
  }
  why = e->exists ? whynosave(e->target.c_str(), path, e->loaded) : std::string();
  if (!why.empty()) {
    *message = cannotupdate(path, why);
    return 1;
  }
  return 0;
}

int editsave(const recordedit &e, const unsigned char *rec, std::string *message) {
  int stopsignal;
  saveresult r = e.exists ? saverecord(e.target.c_str(), rec, &e.loaded, &stopsignal)
                          : createrecord(e.shown, rec, &stopsignal);
  int err = errno;
  if (e.kind != editmakeonly && r == savefailed && err == EEXIST &&
      danglinglink(e.shown)) {
    *message = cannotupdate(e.shown, dangling(e.shown));  // made meanwhile
    return 1;
  }
  if (e.kind != editmakeonly || r != savefailed) {
    errno = err;
    return saveended(r, stopsignal, e.shown, message);
  }
  if (err == EEXIST) {
    *message = taken(e.shown);
  } else {
    *message = std::string("Cannot create ") + e.shown + ": " + strerror(err) + "\n";
  }
  return 1;
}
