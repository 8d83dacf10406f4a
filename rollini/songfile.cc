#include "songfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "filekind.h"
#include "regularfile.h"

namespace {

// Opens the song at path, a regular file (a symbolic link is followed to
// one). It is looked at before it is opened, so that no FIFO or device is
// ever opened (a FIFO would wait for a writer), and again once open. Returns
// nullptr after the message.
FILE *opensong(const char *path, void (*say)(const std::string &)) {
  const std::string cannot = std::string("Cannot read ") + path + ": ";
  struct stat st;
  int fd = -1;
  regularresult r = stat(path, &st) != 0 ? regularfailed : regularopen(path, st, &fd);
  if (r == regularfailed) {
    say(cannot + strerror(errno));
    return nullptr;
  }
  if (r == regularkind) {
    say(cannot + (S_ISDIR(st.st_mode)
                      ? strerror(EISDIR)
                      : filekind(st.st_mode) + std::string(", not a regular file")));
    return nullptr;
  }
  if (r == regularchanged) {
    say(cannot + "replaced while it was opened");
    return nullptr;
  }
  FILE *in = fdopen(fd, "rb");
  if (in == nullptr) {
    int err = errno;
    close(fd);
    say(std::string("Cannot read ") + path + ": " + strerror(err));
  }
  return in;
}

// Reads at most songlimit + 1 bytes of path ("-": standard input) into data.
bool readsong(const char *path, std::vector<unsigned char> *data,
              void (*say)(const std::string &)) {
  FILE *in = isstdin(path) ? stdin : opensong(path, say);
  if (in == nullptr) {
    return false;
  }
  // Read into a buffer made once, for the file's size where it has one.
  struct stat st;
  size_t expect = fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0
                      ? size_t(st.st_size)
                      : 0;
  data->reserve(std::min(expect, songlimit) + 1);
  unsigned char buf[65536];
  size_t n;
  while (data->size() <= songlimit && (n = fread(buf, 1, sizeof buf, in)) > 0) {
    data->insert(data->end(), buf, buf + n);
  }
  bool ok = !ferror(in);
  int err = errno;
  if (!isstdin(path)) {
    fclose(in);
  }
  if (!ok) {
    say(std::string("Cannot read ") + shownas(path) + ": " + strerror(err));
    return false;
  }
  if (data->size() > songlimit) {
    say(std::string(shownas(path)) + ": larger than " + std::to_string(songlimit >> 20) +
        " MiB, not a song");
    return false;
  }
  return true;
}

}  // namespace

bool isstdin(const char *name) {
  return strcmp(name, "-") == 0;
}

const char *shownas(const char *name) {
  return isstdin(name) ? "stdin" : name;
}

bool loadsong(const char *path, midisong *song, void (*say)(const std::string &line),
              std::vector<unsigned char> *bytes) {
  std::vector<unsigned char> data;
  if (!readsong(path, &data, say)) {
    return false;
  }
  midierror error;
  if (!readmidi(data.data(), data.size(), song, &error)) {
    say(std::string(shownas(path)) + ": byte " + std::to_string(error.offset) + ": " +
        error.text);
    return false;
  }
  for (const midierror &w : song->warnings) {
    say(std::string(shownas(path)) + ": byte " + std::to_string(w.offset) +
        ": warning: " + w.text);
  }
  if (bytes != nullptr) {
    bytes->swap(data);
  }
  return true;
}
