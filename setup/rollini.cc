// rollini: the setup record "roll.ini" as text. Shows it at a glance, exports
// it as "key = value" lines, imports such lines back into the record, writes
// a first record for a new machine, checks its hole table and fits a MIDI
// song's notes to the holes.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "inifile.h"
#include "lock.h"
#include "midi.h"
#include "record.h"
#include "rollinicheck.h"
#include "rollinidefault.h"
#include "rollinifit.h"
#include "rollinishow.h"
#include "rollinitext.h"

namespace {

const char defaultfile[] = "roll.ini";

const char usage[] =
    "Usage: rollini show [FILE]\n"
    "       rollini export [FILE]\n"
    "       rollini import TEXT [FILE]\n"
    "       rollini new [FILE]\n"
    "       rollini fit SONG.mid [FILE] [--transpose N] [--channel N]\n"
    "       rollini check [FILE]\n"
    "\n"
    "Shows, exports, imports, creates or checks FILE (default roll.ini), the\n"
    "670-byte setup record of the roll-punching machine, or fits a MIDI song\n"
    "to its holes.\n"
    "\n"
    "  show    every setting with the editor's labels, then the holes in use;\n"
    "          values outside the ranges the editor accepts are marked\n"
    "  export  the whole record as \"key = value\" lines on standard output\n"
    "  import  reads such lines from TEXT (\"-\" for standard input) and saves\n"
    "          FILE; keys left out keep their values in FILE; on any error\n"
    "          nothing is written\n"
    "  new     writes a record with the defaults; never replaces a file\n"
    "  fit     counts the note-ons of the MIDI file SONG.mid that have no hole,\n"
    "          as the song is and transposed by -24 to +24 semitones, and lists\n"
    "          the notes missing at N semitones (default 0); channel 10 (drums)\n"
    "          is left out unless --channel takes it; exit 1 if any is missing\n"
    "  check   the hole table's errors and warnings; exit 1 on any error\n"
    "  --help  shows this text\n"
    "\n"
    "The keys and the defaults are listed in rollini(1).\n";

int usageerror() {
  fputs(usage, stderr);
  return 2;
}

// Prints the editor's message for a failed load.
void loadfailed(const char *path, loadresult r) {
  fputs(loadmessage(r, path).c_str(), stderr);
}

bool load(const char *path, unsigned char *rec) {
  loadresult r = loadrecord(path, rec);
  loadfailed(path, r);
  return r == loadok;
}

int print(const std::string &text) {
  fwrite(text.data(), 1, text.size(), stdout);
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "Cannot write standard output: %s\n", strerror(errno));
    return 1;
  }
  return 0;
}

// A full export is about 5 KB; a text longer than this is no record's.
const size_t textlimit = 1 << 20;

// Reads at most textlimit + 1 bytes of the text, enough to tell a longer one.
bool readtext(const char *name, std::string *text) {
  bool isstdin = strcmp(name, "-") == 0;
  FILE *in = isstdin ? stdin : fopen(name, "rb");
  if (in == nullptr) {
    return false;
  }
  char buf[4096];
  size_t n;
  while (text->size() <= textlimit &&
         (n = fread(buf, 1, std::min(sizeof buf, textlimit + 1 - text->size()), in)) >
             0) {
    text->append(buf, n);
  }
  bool ok = !ferror(in);
  if (!isstdin) {
    fclose(in);
  }
  return ok;
}

int show(const char *path) {
  unsigned char rec[recordsize];
  if (!load(path, rec)) {
    return 1;
  }
  return print(showtext(rec));
}

int exportrecord(const char *path) {
  unsigned char rec[recordsize];
  if (!load(path, rec)) {
    return 1;
  }
  return print(exporttext(rec));
}

void printnotes(const char *textname, const std::vector<textnote> &notes) {
  for (const textnote &n : notes) {
    fprintf(stderr, "%s:%d: %s%s\n", textname, n.line, n.warning ? "warning: " : "",
            n.text.c_str());
  }
}

void apply(const char *textname, const std::vector<textvalue> &values,
           unsigned char *rec) {
  applytext(values, rec);
  std::vector<textnote> warnings;
  warntext(values, rec, &warnings);
  printnotes(textname, warnings);
}

// The status of a save, after the message for a failed one.
int saveend(const char *path, saveresult r, int stopsignal) {
  std::string message;
  int status = saveended(r, stopsignal, path, &message);
  fputs(message.c_str(), stderr);
  return status;
}

// Says why path cannot be updated; the status that goes with it.
int refused(const char *path, const std::string &why) {
  fputs(cannotupdate(path, why).c_str(), stderr);
  return 1;
}

int import(const char *textname, const char *path) {
  std::string text;
  if (!readtext(textname, &text)) {
    fprintf(stderr, "Cannot read %s\n", textname);
    return 1;
  }
  std::vector<textvalue> values;
  std::vector<textnote> notes;
  const char *shown = strcmp(textname, "-") == 0 ? "stdin" : textname;
  bool ok;
  if (text.size() > textlimit) {
    int line = 1 + static_cast<int>(std::count(text.begin(), text.end() - 1, '\n'));
    notes.push_back(
        {line, false, "the text is longer than " + std::to_string(textlimit) + " bytes"});
    ok = false;
  } else {
    ok = parsetext(text, &values, &notes);
  }
  printnotes(shown, notes);
  if (!ok) {
    fprintf(stderr, "%s not updated\n", path);
    return 1;
  }

  // The text is read before the lock is taken, so the lock is held only for
  // the load and the save.
  std::string target = recordtarget(path);
  std::string why;
  lockresult lock = lockrecord(target.c_str(), path, "rollini", &why);
  if (lock == lockbusy) {
    fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  unsigned char rec[recordsize];
  bool complete = values.size() == textfields().size();
  recordstamp loaded;
  loadresult r = loadrecord(target.c_str(), rec, &loaded);
  bool missing = r == loadunreadable && errno == ENOENT;
  if (lock != locked && (r == loadok || (missing && complete))) {
    return refused(path, why);
  }
  int stopsignal;
  saveresult result;
  if (missing && complete) {
    // The text sets every byte of the record: it makes a new file.
    memset(rec, 0, sizeof rec);
    apply(shown, values, rec);
    result = createrecord(path, rec, &stopsignal);
  } else if (r != loadok) {
    loadfailed(path, r);
    if (missing) {
      fprintf(stderr, "%s sets %zu of the %zu keys; a new %s needs them all\n", shown,
              values.size(), textfields().size(), path);
    }
    return 1;
  } else {
    why = whynosave(target.c_str(), path, loaded);
    if (!why.empty()) {
      return refused(path, why);
    }
    apply(shown, values, rec);
    result = saverecord(target.c_str(), rec, &loaded, &stopsignal);
  }
  return saveend(path, result, stopsignal);
}

int newrecord(const char *path) {
  std::string why;
  if (lockrecord(recordtarget(path).c_str(), path, "rollini", &why) == lockbusy) {
    fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  // Without the lock (no file can be made there) the create fails and says so.
  unsigned char rec[recordsize];
  defaultrecord(rec);
  int stopsignal;
  saveresult r = createrecord(path, rec, &stopsignal);
  if (r == savefailed) {
    if (errno == EEXIST) {
      fprintf(stderr, "%s already exists\n", path);
    } else {
      fprintf(stderr, "Cannot create %s: %s\n", path, strerror(errno));
    }
    return 1;
  }
  return r == savestopped ? 128 + stopsignal : 0;
}

// A song is read whole; a file past this size is no song.
const size_t songlimit = 16 << 20;

// Reads at most songlimit + 1 bytes of path into data.
bool readsong(const char *path, std::vector<unsigned char> *data) {
  FILE *in = fopen(path, "rb");
  if (in == nullptr) {
    fprintf(stderr, "Cannot read %s: %s\n", path, strerror(errno));
    return false;
  }
  unsigned char buf[65536];
  size_t n;
  while (data->size() <= songlimit && (n = fread(buf, 1, sizeof buf, in)) > 0) {
    data->insert(data->end(), buf, buf + n);
  }
  bool ok = !ferror(in);
  int err = errno;
  fclose(in);
  if (!ok) {
    fprintf(stderr, "Cannot read %s: %s\n", path, strerror(err));
    return false;
  }
  if (data->size() > songlimit) {
    fprintf(stderr, "%s: larger than %zu MiB, not a song\n", path, songlimit >> 20);
    return false;
  }
  return true;
}

// Reads a whole decimal number from lo to hi.
bool parseint(const char *s, int lo, int hi, int *value) {
  char *end;
  errno = 0;
  long v = strtol(s, &end, 10);
  if (end == s || *end != '\0' || errno != 0 || v < lo || v > hi) {
    return false;
  }
  *value = int(v);
  return true;
}

int fit(int argc, char **argv) {
  std::vector<const char *> files;
  fitoptions opt;
  for (int i = 2; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--transpose" || a == "--channel") {
      bool transpose = a == "--transpose";
      int lo = transpose ? -fitspan : 1, hi = transpose ? fitspan : midichannels;
      int *value = transpose ? &opt.transpose : &opt.channel;
      if (i + 1 == argc || !parseint(argv[i + 1], lo, hi, value)) {
        fprintf(stderr, "rollini fit: %s takes a number from %d to %d\n", a.c_str(), lo,
                hi);
        return 2;
      }
      i++;
    } else if (a.size() > 1 && a[0] == '-') {
      fprintf(stderr, "rollini fit: unknown option %s\n", a.c_str());
      return usageerror();
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.empty() || files.size() > 2) {
    return usageerror();
  }
  const char *songname = files[0];
  const char *path = files.size() == 2 ? files[1] : defaultfile;

  unsigned char rec[recordsize];
  if (!load(path, rec)) {
    return 2;
  }
  std::vector<unsigned char> data;
  if (!readsong(songname, &data)) {
    return 2;
  }
  midisong song;
  midierror error;
  if (!readmidi(data.data(), data.size(), &song, &error)) {
    fprintf(stderr, "%s: byte %zu: %s\n", songname, error.offset, error.text.c_str());
    return 2;
  }
  fitresult result = fitsong(song, rec, opt);
  if (print(fittext(songname, path, song, result, opt)) != 0) {
    return 2;
  }
  return result.missingat.empty() ? 0 : 1;
}

int check(const char *path) {
  unsigned char rec[recordsize];
  if (!load(path, rec)) {
    return 2;
  }
  std::vector<finding> findings = checkrecord(rec);
  if (print(checktext(path, rec, findings)) != 0) {
    return 2;
  }
  for (const finding &f : findings) {
    if (f.error) {
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    fputs(usage, stdout);
    return 0;
  }
  if (argc < 2) {
    return usageerror();
  }
  std::string command = argv[1];
  if (command == "import") {
    if (argc < 3 || argc > 4) {
      return usageerror();
    }
    return import(argv[2], argc == 4 ? argv[3] : defaultfile);
  }
  if (command == "fit") {
    return fit(argc, argv);
  }
  if (argc > 3) {
    return usageerror();
  }
  const char *path = argc == 3 ? argv[2] : defaultfile;
  if (command == "show") {
    return show(path);
  }
  if (command == "export") {
    return exportrecord(path);
  }
  if (command == "new") {
    return newrecord(path);
  }
  if (command == "check") {
    return check(path);
  }
  return usageerror();
}
