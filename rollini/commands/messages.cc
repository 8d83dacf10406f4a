#include "messages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "recordfile.h"

const char program[] = "rollini";

void outofmemory() {
  static const char text[] = "rollini: out of memory\n";
  static bool ending = false;
  if (write(2, text, sizeof text - 1) < 0) {
    // Nowhere left to say it.
  }
  if (ending) {
    _exit(2);  // the ending itself ran out
  }
  ending = true;
  exit(2);  // the lock file and any temporary output removed on the way
}

void complain(const std::string &lines) {
  size_t at = 0;
  while (at < lines.size()) {
    size_t end = lines.find('\n', at);
    end = end == std::string::npos ? lines.size() : end + 1;
    fprintf(stderr, "%s: %s", program, lines.substr(at, end - at).c_str());
    if (lines[end - 1] != '\n') {
      fputc('\n', stderr);
    }
    at = end;
  }
}

int print(const std::string &text) {
  fwrite(text.data(), 1, text.size(), stdout);
  return flushed();
}

int flushed() {
  if (fflush(stdout) != 0 || ferror(stdout)) {
    complain(std::string("cannot write standard output: ") + strerror(errno));
    return 1;
  }
  return 0;
}

bool load(const char *path, unsigned char *rec) {
  loadresult r = loadrecord(path, rec);
  if (r != loadok) {
    int err = errno;
    std::string message = loadmessage(r, path);
    if (r == loadunreadable) {
      message.pop_back();  // the line end, after which the reason goes
      message += ": " + unreadablewhy(path, err) + "\n";
    }
    complain(message);
  }
  return r == loadok;
}

bool loadsizesof(const char *path, machinesizes *s, sizesfile *f) {
  std::string why;
  if (loadsizes(filetarget(path).c_str(), s, f, &why) != sizesok) {
    complain(why);
    return false;
  }
  return true;
}

namespace {

// The file that name is ("-": the one standard stream fd goes to), by device
// and inode. False when there is none to be found.
bool fileof(const char *name, int fd, struct stat *st) {
  return isstdin(name) ? fstat(fd, st) == 0 : stat(name, st) == 0;
}

}  // namespace

std::string replacedinput(const char *outname, const char *songname, const char *path) {
  struct stat out, in;
  bool there = fileof(outname, STDOUT_FILENO, &out);
  if (there && !S_ISREG(out.st_mode)) {
    return std::string();
  }
  auto same = [&out](const struct stat &st) {
    return S_ISREG(st.st_mode) && st.st_dev == out.st_dev && st.st_ino == out.st_ino;
  };
  if (there && fileof(songname, STDIN_FILENO, &in) && same(in)) {
    return "song it is made from";
  }
  // The record's files by name, so that one with no file yet counts too;
  // standard output by what it goes to.
  recordpart part;
  bool found = false;
  if (!isstdin(outname)) {
    found = recordpartof(outname, path, &part);
  } else {
    for (const recordpart &p : recordparts(path)) {
      if (!found && stat(p.path.c_str(), &in) == 0 && same(in)) {
        part = p;
        found = true;
      }
    }
  }
  if (!found) {
    return std::string();
  }
  return std::string(part.what) + (part.read ? " it is made from" : "");
}

int nonoteons(const char *songname, const midisong &song, int channel) {
  uint64_t others = 0;
  for (int c = 0; c < midichannels; c++) {
    for (int n = 0; n < midinotes; n++) {
      others += song.noteons[c][n];
    }
  }
  std::string where = channel != 0
                          ? "channel " + std::to_string(channel) + "; " +
                                std::to_string(others) + " on the others"
                          : "channels 1 to 9 and 11 to 16; " + std::to_string(others) +
                                " on channel 10 left out";
  complain(std::string(shownas(songname)) + ": no note-ons on the channels kept (" +
           where + ")");
  return 1;
}
