#include "firstline.h"

#include <cstdio>
#include <cstring>

namespace {

// The first line of path that matches (all of them when key is null: the
// first), the part of it that value takes, trimmed.
std::string findline(const std::string &path, const char *key) {
  FILE *f = std::fopen(path.c_str(), "r");
  if (f == nullptr) {
    return "";
  }
  char buf[4096];
  std::string found;
  size_t n = key != nullptr ? std::strlen(key) : 0;
  while (std::fgets(buf, sizeof buf, f) != nullptr) {
    if (key == nullptr) {
      found = buf;
      break;
    }
    const char *colon = std::strchr(buf, ':');
    if (std::strncmp(buf, key, n) == 0 && colon != nullptr) {
      found = colon + 1 + std::strspn(colon + 1, " \t");
      break;
    }
  }
  std::fclose(f);
  while (!found.empty() && (found.back() == '\n' || found.back() == ' ')) {
    found.pop_back();
  }
  return found;
}

}  // namespace

std::string firstline(const std::string &path) {
  return findline(path, nullptr);
}

std::string linevalue(const std::string &path, const char *key) {
  return findline(path, key);
}
