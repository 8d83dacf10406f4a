#include "ownlink.h"

#include <sys/stat.h>
#include <unistd.h>

#include "atomicfile.h"

std::string foreignlink(const char *path) {
  struct stat lst, dst;
  if (lstat(path, &lst) != 0 || !S_ISLNK(lst.st_mode)) {
    return std::string();
  }
  // Root's own links and folders lead where root chose: any user may follow
  // them (root could do anything anyway).
  uid_t me = geteuid();
  auto trusted = [me](uid_t owner) { return owner == me || owner == 0; };
  if (!trusted(lst.st_uid)) {
    return "another user's symbolic link, which is not followed";
  }
  if (stat(folderof(path).c_str(), &dst) != 0 || !trusted(dst.st_uid)) {
    return "a symbolic link in another user's folder, which is not followed";
  }
  return std::string();
}
