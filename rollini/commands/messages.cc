#include "messages.h"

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
