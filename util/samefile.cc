#include "samefile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "atomicfile.h"

namespace {

// Where a file of name, which there is not, would be made: its folder's
// real path and its last name. False when name is there (a symbolic link
// included), cannot be looked at, or has no last name of its own.
bool newname(const char *name, std::string *at) {
  struct stat st;
  if (lstat(name, &st) == 0 || errno != ENOENT) {
    return false;
  }
  const char *slash = strrchr(name, '/');
  std::string last = slash != nullptr ? slash + 1 : name;
  if (last.empty() || last == "." || last == "..") {
    return false;
  }
  char *dir = realpath(folderof(name).c_str(), nullptr);
  if (dir == nullptr) {
    return false;
  }
  *at = std::string(dir) + "/" + last;
  free(dir);
  return true;
}

}  // namespace

bool samefile(const char *a, const char *b) {
  struct stat sa, sb;
  bool ina = stat(a, &sa) == 0, inb = stat(b, &sb) == 0;
  if (ina || inb) {
    return ina && inb && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }
  std::string na, nb;
  return newname(a, &na) && newname(b, &nb) && na == nb;
}
