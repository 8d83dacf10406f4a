/*
 * Turns a jobstate into lines of text and back, and moves that text to and from the disk beside
 * its record. Loading goes through readbeside and then parsejob; saving goes through jobtext and
 * then replaces or creates the file. parsejob accepts a text only with each fixed key set once and
 * punched no greater than increments, so a loaded job can be relied on for both.
 */
#include "job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "atomicfile.h"
#include "beside.h"
#include "hashof.h"
#include "ownlink.h"
#include "sizes.h"
#include "textwords.h"

namespace {

const char header[] = "# The roll being punched on ";

// A name as the file writes it: \xNN for a byte that does not print, a
// backslash or a quote.
std::string escaped(const std::string &s) {
  std::string out;
  const char hex[] = "0123456789ABCDEF";
  // Unsigned, since a plain char may be negative from 0x80 up and the shift would then index hex
  // before its start. A newline, 0x0A, gives digits 0 and A, so a value can't break out of its
  // line.
  for (unsigned char c : s) {
    if (c < 0x20 || c > 0x7e || c == '\\' || c == '"') {
      out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

// Takes just the uppercase digits that escaped writes: \x4A gives 4 << 4 | 10, the byte 0x4A. On
// false, *out holds what was decoded so far.
bool unescaped(const std::string &s, std::string *out) {
  out->clear();
  const std::string hex = "0123456789ABCDEF";
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] != '\\') {
      *out += s[i];
      continue;
    }
    size_t hi = i + 2 < s.size() ? hex.find(s[i + 2]) : std::string::npos;
    size_t lo = i + 3 < s.size() ? hex.find(s[i + 3]) : std::string::npos;
    // For a backslash that ends the text, s[i + 1] is the string's terminating null, so it is
    // refused here too.
    if (s[i + 1] != 'x' || hi == std::string::npos || lo == std::string::npos) {
      return false;
    }
    *out += char(hi << 4 | lo);
    i += 3;
  }
  return true;
}

bool readcount(const std::string &s, uint64_t *v) {
  // Nineteen digits at most keep stoull from throwing: 9999999999999999999 is still below 2^64,
  // while twenty digits may not be.
  if (s.empty() || s.size() > 19 ||
      s.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *v = std::stoull(s);
  return true;
}

}  // namespace

std::string jobpath(const char *record) {
  return std::string(record) + jobsuffix;
}

std::string jobtext(const jobstate &j) {
  const char *slash = strrchr(j.record.c_str(), '/');
  std::string out = header + escaped(slash != nullptr ? slash + 1 : j.record) +
                    " (rollpunch --resume goes on with it)\n";
  out += "song = " + escaped(j.song) + "\n";
  out += "songsize = " + std::to_string(j.songsize) + "\n";
  out += "songhash = " + hashtext(j.songhash) + "\n";
  out += "record = " + escaped(j.record) + "\n";
  out += "recordhash = " + hashtext(j.recordhash) + "\n";
  // Names go out unescaped, and parsejob splits a line at its first equals sign: a name must hold
  // neither that sign nor a newline.
  for (const auto &o : j.options) {
    out += "option " + o.first + " = " + escaped(o.second) + "\n";
  }
  out += "increments = " + std::to_string(j.increments) + "\n";
  out += "punched = " + std::to_string(j.punched) + "\n";
  out += std::string("advanced = ") + (j.advanced ? "yes" : "no") + "\n";
  return out;
}

// *j is reset first and filled line by line, so after a false it may hold part of a job.
bool parsejob(const std::string &text, const std::string &name, jobstate *j,
              std::string *why) {
  *j = jobstate();
  // Each key once; the options as they come.
  const char *const keys[] = {"song",       "songsize",   "songhash", "record",
                              "recordhash", "increments", "punched",  "advanced"};
  const int keycount = sizeof keys / sizeof keys[0];
  // The line each key was set on, 0 while unset; lines count from 1, so the two can't be confused.
  int seen[keycount] = {};
  size_t at = 0;
  for (int line = 1; at < text.size(); line++) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string l = trimblanks(text.substr(at, end - at));
    at = end + 1;
    auto bad = [&](const std::string &what) {
      *why = name + ":" + std::to_string(line) + ": " + what;
      return false;
    };
    if (l.empty() || l[0] == '#') {
      continue;
    }
    // The first equals sign splits the line, so a value may hold more of them: "song = a=b.mid"
    // gives the value "a=b.mid".
    size_t eq = l.find('=');
    if (eq == std::string::npos) {
      return bad("expected \"key = value\", found " + quoted(l));
    }
    std::string key = trimblanks(l.substr(0, eq)), value = trimblanks(l.substr(eq + 1));
    std::string plain;
    if (!unescaped(value, &plain)) {
      return bad("a value with a backslash that is no \\xNN: " + quoted(value));
    }
    // Options bypass the table of seen keys: repeated names are all kept, in file order.
    if (key.compare(0, 7, "option ") == 0) {
      j->options.push_back({trimblanks(key.substr(7)), plain});
      continue;
    }
    int k = 0;
    while (k < keycount && key != keys[k]) {
      k++;
    }
    if (k == keycount) {
      return bad("unknown key " + quoted(key));
    }
    if (seen[k] != 0) {
      return bad(key + " is already set on line " + std::to_string(seen[k]));
    }
    seen[k] = line;
    bool ok = true;
    // The cases are indexes into keys, so a change of order there needs the same change here;
    // default is the last, advanced. Counts and hashes are read from the raw value, names from the
    // unescaped one.
    switch (k) {
      case 0:
        j->song = plain;
        break;
      case 1:
        ok = readcount(value, &j->songsize);
        break;
      case 2:
        ok = readhash(value, &j->songhash);
        break;
      case 3:
        j->record = plain;
        break;
      case 4:
        ok = readhash(value, &j->recordhash);
        break;
      case 5:
        ok = readcount(value, &j->increments);
        break;
      case 6:
        ok = readcount(value, &j->punched);
        break;
      default:
        ok = value == "yes" || value == "no";
        j->advanced = value == "yes";
        break;
    }
    if (!ok) {
      return bad("bad value " + quoted(value) + " for " + key);
    }
  }
  for (int k = 0; k < keycount; k++) {
    if (seen[k] == 0) {
      *why = name + ": not a job: no " + keys[k];
      return false;
    }
  }
  // Equal counts pass: 271 punched of 271 is a roll with every increment done.
  if (j->punched > j->increments) {
    *why = name + ": not a job: " + std::to_string(j->punched) +
           " increments punched of " + std::to_string(j->increments);
    return false;
  }
  return true;
}

jobresult loadjob(const char *record, jobstate *j, std::string *why) {
  std::string path = jobpath(record), lock = lockpath(record), sizes = sizespath(record);
  std::string text;
  struct stat st;
  besideresult r = readbeside(path.c_str(),
                              {{record, std::string("the record ") + record + " itself"},
                               {lock, "the record's lock file " + lock},
                               {sizes, "the record's sizes file " + sizes}},
                              joblimit, &text, &st, why);
  if (r != besideread) {
    return r == besidenone ? jobnone : jobbad;
  }
  // readbeside reports no error for a text over the limit, so its length must be checked before
  // parsing, or a cut-off text could be taken for the job.
  if (text.size() > joblimit) {
    *why = path + " is longer than " + std::to_string(joblimit) + " bytes: not a job";
    return jobbad;
  }
  return parsejob(text, path, j, why) ? jobfound : jobbad;
}

std::string whynosavejob(const char *record) {
  std::string path = jobpath(record);
  std::string foreign = foreignlink(path.c_str());
  if (!foreign.empty()) {
    return path + " is " + foreign;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    return std::string();  // none yet (a link to none is refused by loadjob)
  }
  std::string target = filetarget(path.c_str());
  // AT_EACCESS asks for the effective user, the one whose rights a write would use; plain access
  // would ask for the real one.
  if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    return path + " is not writable: " + strerror(errno);
  }
  if (st.st_nlink > 1) {
    return path + " has " + std::to_string(st.st_nlink) +
           " hard links; saving replaces it, which would leave the others behind";
  }
  return std::string();
}

bool savejob(const char *record, const jobstate &j, int *stopsignal, std::string *why) {
  std::string path = jobpath(record), text = jobtext(j);
  const unsigned char *data = reinterpret_cast<const unsigned char *>(text.data());
  *stopsignal = 0;
  sigset_t mask;
  // Blocks nothing, as the set is null: it only fetches the current mask, to be put back after the
  // loop.
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  saveresult r;
  int tries = 0;
  do {
    // A stop signal is taken, and the save made all the same.
    struct stat st;
    // Fresh for each round; the first signal taken stays in *stopsignal and later ones don't
    // replace it.
    int signo = 0;
    // Chosen anew each round, since the file may appear or go between tries. A createfile that
    // meets EEXIST is counted as stopped, so the next round finds the file and replaces it. Other
    // failures end the loop at once, and after 100 stopped rounds it gives up.
    r = lstat(path.c_str(), &st) == 0
            ? savefile(path.c_str(), data, text.size(), nullptr, &signo, locktemporary)
            : createfile(path.c_str(), data, text.size(), &signo, locktemporary);
    if (r == savefailed && errno == EEXIST) {
      r = savestopped;  // made meanwhile: replaced
    }
    *stopsignal = *stopsignal != 0 ? *stopsignal : signo;
  } while (r == savestopped && ++tries < 100);
  // Kept for the message before sigprocmask can change errno.
  int err = errno;
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  if (r != saved) {
    *why = "cannot write " + path + ": " +
           (r == savefailed ? strerror(err) : "it keeps changing");
    return false;
  }
  return true;
}

bool removejob(const char *record, std::string *why) {
  std::string path = jobpath(record);
  // A file already gone counts as removed, so a second call succeeds.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    *why = "cannot remove " + path + ": " + strerror(errno);
    return false;
  }
  // Syncing the folder makes the removal itself last through a crash. A failure here is not
  // reported, as the name is already gone.
  int dir = open(folderof(path.c_str()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}
