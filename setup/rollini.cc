// rollini: the setup record "roll.ini" as text. Shows it at a glance, exports
// it as "key = value" lines, imports such lines back into the record, writes
// a first record for a new machine, checks its hole table and fits a MIDI
// song's notes to the holes.
#include <sys/stat.h>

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
#include "rolliniplan.h"
#include "rollinishow.h"
#include "rollinisvg.h"
#include "rollinitext.h"

namespace {

const char defaultfile[] = "roll.ini";

const char usage[] =
    "Usage: rollini show [FILE]\n"
    "       rollini export [FILE]\n"
    "       rollini import TEXT [FILE]\n"
    "       rollini new [FILE]\n"
    "       rollini fit SONG.mid [FILE] [--transpose N] [--channel N]\n"
    "       rollini plan SONG.mid [FILE] [--transpose N] [--channel N] [--fold]\n"
    "                    [--min-repeat K] [--increment US] [--mm C,R]\n"
    "                    [--svg OUT.svg] [--json]\n"
    "       rollini check [FILE]\n"
    "\n"
    "Shows, exports, imports, creates or checks FILE (default roll.ini), the\n"
    "670-byte setup record of the roll-punching machine, or fits a MIDI song\n"
    "to its holes and plans its roll.\n"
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
    "  plan    what SONG.mid (\"-\" for standard input) punches: each note-on's\n"
    "          increment and hole, notes missing (--fold: moved by octaves to a\n"
    "          hole), a hole struck twice in one increment (merged) or again\n"
    "          within K - 1 increments (too close, K default 2), the shortest\n"
    "          repeat, the roll's length (--mm: millimetres per carriage step\n"
    "          and per roller step) and the punching time; --increment US in\n"
    "          place of the record's increment time; --svg writes the roll as\n"
    "          a picture, --json the report as JSON; exit 1 on any finding\n"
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
  switch (r) {
    case loadok:
      break;
    case loadunreadable:
      fprintf(stderr, "Cannot read %s\n", path);
      break;
    case loadshort:
      fprintf(stderr, "Error in %s : not enough data\n", path);
      break;
    case loadlong:
      fprintf(stderr, "Error in %s : too much data\n", path);
      break;
  }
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
int saveended(const char *path, saveresult r, int stopsignal) {
  switch (r) {
    case saved:
      return 0;
    case savefailed:
      fprintf(stderr, "Cannot update %s\n", path);
      return 1;
    case savechanged:
      fprintf(stderr, "Cannot update %s\n%s\n", path, changedmessage(path).c_str());
      return 1;
    case savestopped:
      break;
  }
  return 128 + stopsignal;  // stopped before the new record replaced the old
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
    fprintf(stderr, "Cannot update %s\n%s\n", path, why.c_str());
    return 1;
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
      fprintf(stderr, "Cannot update %s\n%s\n", path, why.c_str());
      return 1;
    }
    apply(shown, values, rec);
    result = saverecord(target.c_str(), rec, &loaded, &stopsignal);
  }
  return saveended(path, result, stopsignal);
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

// Reads at most songlimit + 1 bytes of path into data; with orstdin, "-" is
// standard input.
bool readsong(const char *path, std::vector<unsigned char> *data, bool orstdin = false) {
  bool isstdin = orstdin && strcmp(path, "-") == 0;
  const char *name = isstdin ? "stdin" : path;
  FILE *in = isstdin ? stdin : fopen(path, "rb");
  if (in == nullptr) {
    fprintf(stderr, "Cannot read %s: %s\n", name, strerror(errno));
    return false;
  }
  unsigned char buf[65536];
  size_t n;
  while (data->size() <= songlimit && (n = fread(buf, 1, sizeof buf, in)) > 0) {
    data->insert(data->end(), buf, buf + n);
  }
  bool ok = !ferror(in);
  int err = errno;
  if (!isstdin) {
    fclose(in);
  }
  if (!ok) {
    fprintf(stderr, "Cannot read %s: %s\n", name, strerror(err));
    return false;
  }
  if (data->size() > songlimit) {
    fprintf(stderr, "%s: larger than %zu MiB, not a song\n", name, songlimit >> 20);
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

// What "rollini plan" was asked.
struct planargs {
  const char *song = nullptr;
  const char *record = defaultfile;
  const char *svg = nullptr;
  bool json = false;
  planoptions opt;
};

// Reads plan's command line: options anywhere after the command, their
// value after a blank or an '=' ("--increment 5000", "--increment=5000"),
// "--" ends them. On a fault returns false with the line that says what.
bool parseplan(int argc, char **argv, planargs *a, std::string *why) {
  std::vector<const char *> files;
  bool options = true;
  for (int i = 2; i < argc; i++) {
    std::string arg = argv[i];
    if (!options || arg == "-" || arg.empty() || arg[0] != '-') {
      files.push_back(argv[i]);
      continue;
    }
    if (arg == "--") {
      options = false;
      continue;
    }
    size_t eq = arg.find('=');
    std::string name = arg.substr(0, eq);
    bool flag = name == "--fold" || name == "--json";
    bool known = flag || name == "--transpose" || name == "--channel" ||
                 name == "--min-repeat" || name == "--increment" || name == "--mm" ||
                 name == "--svg";
    if (!known) {
      *why = "unknown option " + name;
      return false;
    }
    if (flag) {
      if (eq != std::string::npos) {
        *why = name + " takes no value";
        return false;
      }
      (name == "--fold" ? a->opt.fold : a->json) = true;
      continue;
    }
    const char *value = nullptr;
    if (eq != std::string::npos) {
      value = argv[i] + eq + 1;
    } else if (i + 1 < argc) {
      value = argv[++i];
    }
    std::string given = value != nullptr ? std::string(", not '") + value + "'" : "";
    int n;
    if (name == "--transpose" || name == "--channel") {
      bool transpose = name == "--transpose";
      int lo = transpose ? -fitspan : 1, hi = transpose ? fitspan : midichannels;
      if (value == nullptr || !parseint(value, lo, hi, &n)) {
        *why = name + " takes a number from " + std::to_string(lo) + " to " +
               std::to_string(hi) + given;
        return false;
      }
      (transpose ? a->opt.transpose : a->opt.channel) = n;
    } else if (name == "--min-repeat" || name == "--increment") {
      if (value == nullptr || !parseint(value, 1, int(planlimit), &n)) {
        *why = name + " takes a number from 1 to " + std::to_string(planlimit) + given;
        return false;
      }
      (name == "--increment" ? a->opt.increment : a->opt.minrepeat) = uint64_t(n);
    } else if (name == "--mm") {
      if (value == nullptr || !planparsemm(value, &a->opt.mm)) {
        *why =
            "--mm takes the millimetres of a carriage step and of a roller step, "
            "C,R, each above 0 and at most 1000 (e.g. 0.05,0.1)" +
            given;
        return false;
      }
    } else {
      if (value == nullptr || *value == '\0') {
        *why = "--svg takes the name of the picture to write";
        return false;
      }
      a->svg = value;
    }
  }
  if (files.empty()) {
    *why = "plan needs a song: SONG.mid, or - for standard input";
    return false;
  }
  if (files.size() > 2) {
    *why = std::string("plan takes a song and a record, not also '") + files[2] + "'";
    return false;
  }
  a->song = files[0];
  if (files.size() == 2) {
    a->record = files[1];
  }
  return true;
}

// Whether the files at a and b are one and the same.
bool samefile(const char *a, const char *b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

int plan(int argc, char **argv) {
  planargs a;
  std::string why;
  if (!parseplan(argc, argv, &a, &why)) {
    fprintf(stderr, "rollini: %s\nTry 'rollini --help' for more information.\n",
            why.c_str());
    return 2;
  }
  bool isstdin = strcmp(a.song, "-") == 0;
  const char *songname = isstdin ? "stdin" : a.song;
  // The picture never replaces what it is made from.
  if (a.svg != nullptr &&
      (samefile(a.svg, a.record) || (!isstdin && samefile(a.svg, a.song)))) {
    fprintf(stderr, "rollini: --svg %s would replace the %s it is made from\n", a.svg,
            samefile(a.svg, a.record) ? "record" : "song");
    return 2;
  }
  unsigned char rec[recordsize];
  if (!load(a.record, rec)) {
    return 2;
  }
  std::vector<finding> findings = checkrecord(rec);
  for (const finding &f : findings) {
    if (f.error) {
      fputs(checktext(a.record, rec, findings).c_str(), stderr);
      return 2;
    }
  }
  std::vector<unsigned char> data;
  if (!readsong(a.song, &data, true)) {
    return 2;
  }
  midisong song;
  midierror error;
  if (!readmidi(data.data(), data.size(), &song, &error)) {
    fprintf(stderr, "%s: byte %zu: %s\n", songname, error.offset, error.text.c_str());
    return 2;
  }
  planresult result;
  if (!plansong(song, rec, a.opt, &result, &why)) {
    fprintf(stderr, "%s: %s\n", songname, why.c_str());
    return 2;
  }
  if (result.noteons == 0) {
    fprintf(stderr, "rollini: no note-ons on the channels kept (%s)\n",
            a.opt.channel != 0 ? ("channel " + std::to_string(a.opt.channel)).c_str()
                               : "channels 1 to 9 and 11 to 16");
    return 1;
  }
  if (a.svg != nullptr) {
    std::string svg = plansvg(songname, a.record, song, rec, result, a.opt);
    int stopsignal;
    saveresult r = savefile(a.svg, reinterpret_cast<const unsigned char *>(svg.data()),
                            svg.size(), nullptr, &stopsignal);
    if (r == savestopped) {
      return 128 + stopsignal;
    }
    if (r != saved) {
      fprintf(stderr, "rollini: cannot write %s: %s\n", a.svg, strerror(errno));
      return 2;
    }
  }
  std::string report = a.json ? planjson(songname, a.record, song, rec, result, a.opt)
                              : plantext(songname, a.record, song, rec, result, a.opt);
  if (print(report) != 0) {
    return 2;
  }
  return planclean(result) ? 0 : 1;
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
  if (command == "plan") {
    return plan(argc, argv);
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
