#include "firstline.h"

#include <cstdio>

std::string firstline(const std::string &path) {
  FILE *f = std::fopen(path.c_str(), "r");
  if (f == nullptr) {
    return "";
  }
  char buf[4096];
  std::string line;
  if (std::fgets(buf, sizeof buf, f) != nullptr) {
    line = buf;
  }
  std::fclose(f);
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) {
    line.pop_back();
  }
  return line;
}
