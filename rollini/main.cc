// rollini: the setup record "roll.ini" as text. Shows it at a glance, exports
// it as "key = value" lines, imports such lines back into the record, writes
// a first record for a new machine, checks its hole table, fits a MIDI
// song's notes to the holes and plans the roll it punches.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "check.h"
#include "cmdline.h"
#include "filekind.h"
#include "fit.h"
#include "lock.h"
#include "midi.h"
#include "newrecord.h"
#include "plan.h"
#include "plansvg.h"
#include "record.h"
#include "recordfile.h"
#include "recordtext.h"
#include "samefile.h"
#include "showtext.h"

namespace {

const char program[] = "rollini";

const char usage[] =
    "Usage: rollini show [FILE]\n"
    "       rollini export [FILE]\n"
    "       rollini import TEXT [FILE]\n"
    "       rollini new [FILE] [--scale NAME | --notes LIST] [--distances FIRST,PITCH]\n"
    "       rollini fit SONG.mid [FILE] [--transpose N] [--channel N]\n"
    "       rollini plan SONG.mid [FILE] [--transpose N] [--channel N] [--fold]\n"
    "                    [--min-repeat K] [--increment US] [--mm C,R]\n"
    "                    [--svg OUT.svg] [--json]\n"
    "       rollini check [FILE]\n"
    "       rollini --help | --version\n"
    "\n"
    "Shows, exports, imports, creates or checks FILE (default roll.ini), the\n"
    "670-byte setup record of the roll-punching machine, or fits a MIDI song\n"
    "to its holes and plans its roll.\n"
    "\n"
    "  show    every setting with the editor's labels, then the holes in use;\n"
    "          values outside the ranges the editor accepts are marked\n"
    "  export  the whole record as \"key = value\" lines on standard output\n"
    "  import  reads such lines from TEXT (\"-\" for standard input) and saves\n"
    "          FILE; keys left out keep their values in FILE; a note may be a\n"
    "          name (note.1 = F#4); on any error nothing is written\n"
    "  new     writes a first record; never replaces a file. Without options\n"
    "          the 88 keys of a piano; --scale musicbox15, musicbox20,\n"
    "          musicbox30 or piano88, or --notes C4,D4,G4 (names, numbers 0 to\n"
    "          127, runs such as F4..B5), hole 1 first; --distances puts hole 1\n"
    "          FIRST steps from the edge and each next one PITCH further\n"
    "          (default 400,100); the carriage limit is then one PITCH past\n"
    "          the last hole\n"
    "  fit     counts the note-ons of the MIDI file SONG.mid (\"-\" for standard\n"
    "          input) that have no hole, as the song is and transposed by -24\n"
    "          to +24 semitones, and lists the notes missing at N semitones\n"
    "          (default 0); channel 10 (drums) is left out unless --channel\n"
    "          takes it; exit 1 if any is missing or none is left\n"
    "  plan    what SONG.mid (\"-\" for standard input) punches: each note-on's\n"
    "          increment and hole, notes missing (--fold: moved by octaves to a\n"
    "          hole), a hole struck twice in one increment (merged) or again\n"
    "          within K - 1 increments (too close, K default 2), the shortest\n"
    "          repeat, the roll's length (--mm: millimetres per carriage step\n"
    "          and per roller step) and the punching time; --increment US in\n"
    "          place of the record's increment time; --svg writes the roll as\n"
    "          a picture, --json the report as JSON; exit 1 on any finding\n"
    "  check   the hole table's errors and warnings; exit 1 on any error\n"
    "  --help     shows this text\n"
    "  --version  shows the version\n"
    "\n"
    "Options take their value as --name VALUE or --name=VALUE. The keys, the\n"
    "scales and the defaults are listed in rollini(1).\n";

// Prints each line of lines (each with its line end) on standard error,
// after the program's name.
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

// Says why the record at path did not load.
void loadfailed(const char *path, loadresult r, int err) {
  std::string message = loadmessage(r, path);
  if (r == loadunreadable) {
    message.pop_back();  // the line end, after which the reason goes
    message += ": " + unreadablewhy(path, err) + "\n";
  }
  complain(message);
}

bool load(const char *path, unsigned char *rec) {
  loadresult r = loadrecord(path, rec);
  if (r != loadok) {
    loadfailed(path, r, errno);
  }
  return r == loadok;
}

int print(const std::string &text) {
  fwrite(text.data(), 1, text.size(), stdout);
  if (fflush(stdout) != 0 || ferror(stdout)) {
    complain(std::string("cannot write standard output: ") + strerror(errno));
    return 1;
  }
  return 0;
}

bool isstdin(const char *name) {
  return strcmp(name, "-") == 0;
}

// How messages and reports name what was read from name: standard input as
// "stdin".
const char *shownas(const char *name) {
  return isstdin(name) ? "stdin" : name;
}

// A full export is about 5 KB; a text longer than this is no record's.
const size_t textlimit = 1 << 20;

// Reads at most textlimit + 1 bytes of the text, enough to tell a longer one.
bool readtext(const char *name, std::string *text) {
  FILE *in = isstdin(name) ? stdin : fopen(name, "rb");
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
  int err = errno;
  if (!isstdin(name)) {
    fclose(in);
  }
  errno = err;
  return ok;
}

// The command line of one command, as main has split it.
struct command {
  const char *name;
  int least, most;      // operands
  const char *operand;  // what the first one is, for the message when missing
  int record;           // which operand names the record
  std::vector<cmdoption> options;
  int (*run)(const cmdline &line);
};

// Each command's options start with --help, which shows the usage.
const int helpoption = 0;

int show(const cmdline &line) {
  const char *path = line.operands.empty() ? recordfile : line.operands[0].c_str();
  unsigned char rec[recordsize];
  if (!load(path, rec)) {
    return 1;
  }
  return print(showtext(rec));
}

int exportrecord(const cmdline &line) {
  const char *path = line.operands.empty() ? recordfile : line.operands[0].c_str();
  unsigned char rec[recordsize];
  if (!load(path, rec)) {
    return 1;
  }
  return print(exporttext(rec));
}

void printnotes(const char *textname, const std::vector<textnote> &notes) {
  for (const textnote &n : notes) {
    fprintf(stderr, "%s: %s:%d: %s%s\n", program, textname, n.line,
            n.warning ? "warning: " : "", n.text.c_str());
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
  complain(message);
  return status;
}

// Says why path cannot be updated; the status that goes with it.
int refused(const char *path, const std::string &why) {
  complain(cannotupdate(path, why));
  return 1;
}

int import(const cmdline &line) {
  const char *textname = line.operands[0].c_str();
  const char *path = line.operands.size() > 1 ? line.operands[1].c_str() : recordfile;
  std::string text;
  if (!readtext(textname, &text)) {
    complain(std::string("Cannot read ") + textname + ": " +
             unreadablewhy(textname, errno));
    return 1;
  }
  std::vector<textvalue> values;
  std::vector<textnote> notes;
  const char *shown = shownas(textname);
  bool ok;
  if (text.size() > textlimit) {
    int at = 1 + static_cast<int>(std::count(text.begin(), text.end() - 1, '\n'));
    notes.push_back(
        {at, false, "the text is longer than " + std::to_string(textlimit) + " bytes"});
    ok = false;
  } else {
    ok = parsetext(text, &values, &notes);
  }
  printnotes(shown, notes);
  if (!ok) {
    complain(std::string(path) + " not updated");
    return 1;
  }

  // The text is read before the lock is taken, so the lock is held only for
  // the load and the save.
  std::string target = recordtarget(path);
  std::string why;
  lockresult lock = lockrecord(target.c_str(), path, program, &why);
  if (lock == lockbusy) {
    complain(why);
    return 1;
  }
  unsigned char rec[recordsize];
  bool complete = values.size() == textfields().size();
  recordstamp loaded;
  loadresult r = loadrecord(target.c_str(), rec, &loaded);
  int loaderr = errno;
  bool missing = r == loadunreadable && loaderr == ENOENT;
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
    loadfailed(path, r, loaderr);
    if (missing) {
      complain(std::string(shown) + " sets " + std::to_string(values.size()) +
               " of the " + std::to_string(textfields().size()) + " keys; a new " + path +
               " needs them all");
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

enum { newhelp, newscale, newnotes, newdistances };

// Reads a whole decimal number from lo to hi.
bool parseint(const std::string &s, int64_t lo, int64_t hi, int64_t *value) {
  if (s.empty() || s.size() > 18) {
    return false;
  }
  size_t i = s[0] == '-' || s[0] == '+' ? 1 : 0;
  if (i == s.size()) {
    return false;
  }
  int64_t v = 0;
  for (size_t j = i; j < s.size(); j++) {
    if (s[j] < '0' || s[j] > '9') {
      return false;
    }
    v = 10 * v + (s[j] - '0');
  }
  v = s[0] == '-' ? -v : v;
  if (v < lo || v > hi) {
    return false;
  }
  *value = v;
  return true;
}

std::string scalenames() {
  std::string names;
  const std::vector<scale> &all = scales();
  for (size_t i = 0; i < all.size(); i++) {
    names += (i == 0                ? ""
              : i + 1 == all.size() ? " or "
                                    : ", ") +
             std::string(all[i].name);
  }
  return names;
}

int makenew(const cmdline &line) {
  const char *path = line.operands.empty() ? recordfile : line.operands[0].c_str();
  auto wrong = [](const std::string &what) {
    return cmdusage(program, std::string("new: ") + what);
  };
  const std::string *scalename = cmdvalue(line, newscale);
  const std::string *notelist = cmdvalue(line, newnotes);
  const std::string *distances = cmdvalue(line, newdistances);
  if (scalename != nullptr && notelist != nullptr) {
    return wrong("--scale and --notes exclude each other");
  }
  std::vector<int> notes;
  std::string error;
  if (notelist != nullptr && !parsenotes(*notelist, &notes, &error)) {
    return wrong("--notes: " + error);
  }
  if (scalename != nullptr) {
    for (const scale &s : scales()) {
      if (*scalename == s.name) {
        parsenotes(s.notes, &notes, &error);
      }
    }
    if (notes.empty()) {
      return wrong("--scale: no scale '" + *scalename + "' (" + scalenames() + ")");
    }
  }
  if (notes.empty() && notelist == nullptr) {
    parsenotes(scales()[0].notes, &notes, &error);
  }

  int64_t first = defaultfirst, pitch = defaultpitch;
  const int64_t most = holefields[distancefield].max;
  if (distances != nullptr) {
    size_t comma = distances->find(',');
    if (comma == std::string::npos ||
        !parseint(distances->substr(0, comma), 1, most, &first) ||
        !parseint(distances->substr(comma + 1), 1, most, &pitch)) {
      return wrong(
          "--distances takes FIRST,PITCH, two whole numbers of steps from 1, "
          "such as 400,100; not '" +
          *distances + "'");
    }
  }
  int64_t last = first + int64_t(notes.size() - 1) * pitch;
  if (last + pitch > most) {
    return wrong("--distances " + std::to_string(first) + "," + std::to_string(pitch) +
                 ": hole " + std::to_string(notes.size()) + " would lie at " +
                 std::to_string(last) + " and the carriage limit at " +
                 std::to_string(last + pitch) + ", past " +
                 holefields[distancefield].range);
  }
  if (notes.size() == static_cast<size_t>(holecount) && (last & 0xFF) != 0) {
    return wrong("--distances " + std::to_string(first) + "," + std::to_string(pitch) +
                 ": hole 128 would lie at " + std::to_string(last) +
                 ", but the record keeps only the upper three bytes of its distance, so "
                 "it must be a multiple of 256");
  }

  std::string why;
  if (lockrecord(recordtarget(path).c_str(), path, program, &why) != locked) {
    complain(why);
    return 1;
  }
  unsigned char rec[recordsize];
  if (line.options.empty()) {
    defaultrecord(rec);
  } else {
    newrecord(notes, static_cast<int32_t>(first), static_cast<int32_t>(pitch), rec);
  }
  int stopsignal;
  saveresult r = createrecord(path, rec, &stopsignal);
  if (r == savefailed) {
    struct stat st;
    if (errno == EEXIST && lstat(path, &st) == 0 && S_ISLNK(st.st_mode) &&
        stat(path, &st) != 0) {
      // new never writes through a link: it would make a file wherever it points.
      complain(std::string(path) +
               " already exists, as a symbolic link to a missing file");
    } else if (errno == EEXIST) {
      complain(std::string(path) + " already exists");
    } else {
      complain(std::string("Cannot create ") + path + ": " + strerror(errno));
    }
    return 1;
  }
  return r == savestopped ? 128 + stopsignal : 0;
}

// A song is read whole; a file past this size is no song.
const size_t songlimit = 16 << 20;

// Opens the song at path, a regular file (a symbolic link is followed to
// one). It is looked at before it is opened, so that no FIFO or device is
// ever opened (a FIFO would wait for a writer), and again once open. Returns
// nullptr after the message.
FILE *opensong(const char *path) {
  struct stat st, fst;
  if (stat(path, &st) != 0) {
    complain(std::string("Cannot read ") + path + ": " + strerror(errno));
    return nullptr;
  }
  if (S_ISDIR(st.st_mode)) {
    complain(std::string("Cannot read ") + path + ": " + strerror(EISDIR));
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    complain(std::string("Cannot read ") + path + ": " + filekind(st.st_mode) +
             ", not a regular file");
    return nullptr;
  }
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    complain(std::string("Cannot read ") + path + ": " + strerror(errno));
    return nullptr;
  }
  if (fstat(fd, &fst) != 0 || !S_ISREG(fst.st_mode) || fst.st_dev != st.st_dev ||
      fst.st_ino != st.st_ino) {
    close(fd);
    complain(std::string("Cannot read ") + path + ": replaced while it was opened");
    return nullptr;
  }
  FILE *in = fdopen(fd, "rb");
  if (in == nullptr) {
    int err = errno;
    close(fd);
    complain(std::string("Cannot read ") + path + ": " + strerror(err));
  }
  return in;
}

// Reads at most songlimit + 1 bytes of path ("-": standard input) into data.
bool readsong(const char *path, std::vector<unsigned char> *data) {
  FILE *in = isstdin(path) ? stdin : opensong(path);
  if (in == nullptr) {
    return false;
  }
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
    complain(std::string("Cannot read ") + shownas(path) + ": " + strerror(err));
    return false;
  }
  if (data->size() > songlimit) {
    complain(std::string(shownas(path)) + ": larger than " +
             std::to_string(songlimit >> 20) + " MiB, not a song");
    return false;
  }
  return true;
}

// Reads and parses the song at path ("-": standard input), with a line for
// each warning. Returns false after the message that says why not.
bool loadsong(const char *path, midisong *song) {
  std::vector<unsigned char> data;
  if (!readsong(path, &data)) {
    return false;
  }
  midierror error;
  if (!readmidi(data.data(), data.size(), song, &error)) {
    complain(std::string(shownas(path)) + ": byte " + std::to_string(error.offset) +
             ": " + error.text);
    return false;
  }
  for (const midierror &w : song->warnings) {
    complain(std::string(shownas(path)) + ": byte " + std::to_string(w.offset) +
             ": warning: " + w.text);
  }
  return true;
}

// One option that takes a whole number, and where its value goes.
struct numberoption {
  int option;
  const char *name;
  int64_t lo, hi;
  int64_t *value;
};

// Reads the numbers given for the options of table; for one out of its range
// prints the usage error naming command and returns false.
bool takenumbers(const cmdline &line, const char *command,
                 const std::vector<numberoption> &table) {
  for (const numberoption &n : table) {
    const std::string *v = cmdvalue(line, n.option);
    if (v != nullptr && !parseint(*v, n.lo, n.hi, n.value)) {
      cmdusage(program, std::string(command) + ": " + n.name + " takes a number from " +
                            std::to_string(n.lo) + " to " + std::to_string(n.hi) +
                            ", not '" + *v + "'");
      return false;
    }
  }
  return true;
}

enum { fithelp, fittranspose, fitchannel };

// Says that the song read from songname has no note-on on the channels
// kept, and where its note-ons were: "(channel 5; 82 on the others)",
// "(channels 1 to 9 and 11 to 16; 64 on channel 10 left out)". The status
// that goes with it: nothing to punch is no fit.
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

int fit(const cmdline &line) {
  fitoptions opt;
  int64_t transpose = 0, channel = 0;
  if (!takenumbers(line, "fit",
                   {{fittranspose, "--transpose", -fitspan, fitspan, &transpose},
                    {fitchannel, "--channel", 1, midichannels, &channel}})) {
    return 2;
  }
  opt.transpose = static_cast<int>(transpose);
  opt.channel = static_cast<int>(channel);
  const char *songname = line.operands[0].c_str();
  const char *path = line.operands.size() == 2 ? line.operands[1].c_str() : recordfile;

  unsigned char rec[recordsize];
  if (!load(path, rec)) {
    return 2;
  }
  midisong song;
  if (!loadsong(songname, &song)) {
    return 2;
  }
  fitresult result = fitsong(song, rec, opt);
  if (result.noteons == 0) {
    return nonoteons(songname, song, opt.channel);
  }
  if (print(fittext(shownas(songname), path, song, result, opt)) != 0) {
    return 2;
  }
  return result.missingat.empty() ? 0 : 1;
}

enum {
  planhelp,
  plantranspose,
  planchannel,
  planfold,
  planminrepeat,
  planincrement,
  planmm,
  planpicture,
  planasjson
};

int plan(const cmdline &line) {
  planoptions opt;
  int64_t transpose = 0, channel = 0;
  int64_t minrepeat = static_cast<int64_t>(opt.minrepeat), increment = 0;
  const int64_t limit = static_cast<int64_t>(planlimit);
  if (!takenumbers(line, "plan",
                   {{plantranspose, "--transpose", -fitspan, fitspan, &transpose},
                    {planchannel, "--channel", 1, midichannels, &channel},
                    {planminrepeat, "--min-repeat", 1, limit, &minrepeat},
                    {planincrement, "--increment", 1, limit, &increment}})) {
    return 2;
  }
  opt.transpose = static_cast<int>(transpose);
  opt.channel = static_cast<int>(channel);
  opt.minrepeat = static_cast<uint64_t>(minrepeat);
  opt.increment = static_cast<uint64_t>(increment);
  opt.fold = cmdhas(line, planfold);
  const std::string *mm = cmdvalue(line, planmm);
  if (mm != nullptr && !planparsemm(mm->c_str(), &opt.mm)) {
    return cmdusage(program,
                    "plan: --mm takes the millimetres of a carriage step and of a roller "
                    "step, C,R, each above 0 and at most 1000 (e.g. 0.05,0.1), not '" +
                        *mm + "'");
  }
  const std::string *picture = cmdvalue(line, planpicture);
  if (picture != nullptr && picture->empty()) {
    return cmdusage(program, "plan: --svg takes the name of the picture to write");
  }
  const char *songname = line.operands[0].c_str();
  const char *path = line.operands.size() == 2 ? line.operands[1].c_str() : recordfile;
  const char *svgname = picture != nullptr ? picture->c_str() : nullptr;
  // The picture never replaces what it is made from.
  if (svgname != nullptr) {
    bool record = samefile(svgname, path);
    if (record || (!isstdin(songname) && samefile(svgname, songname))) {
      return cmdusage(program, std::string("plan: --svg ") + svgname +
                                   " would replace the " + (record ? "record" : "song") +
                                   " it is made from");
    }
  }

  unsigned char rec[recordsize];
  if (!load(path, rec)) {
    return 2;
  }
  std::vector<finding> findings = checkrecord(rec);
  for (const finding &f : findings) {
    if (f.error) {
      fputs(checktext(path, rec, findings).c_str(), stderr);
      return 2;
    }
  }
  midisong song;
  if (!loadsong(songname, &song)) {
    return 2;
  }
  planresult result;
  std::string why;
  if (!plansong(song, rec, opt, &result, &why)) {
    complain(std::string(shownas(songname)) + ": " + why);
    return 2;
  }
  if (result.noteons == 0) {
    return nonoteons(songname, song, opt.channel);
  }
  if (svgname != nullptr) {
    std::string svg = plansvg(shownas(songname), path, song, rec, result, opt);
    int stopsignal;
    saveresult r = savefile(svgname, reinterpret_cast<const unsigned char *>(svg.data()),
                            svg.size(), nullptr, &stopsignal);
    if (r == savestopped) {
      return 128 + stopsignal;
    }
    if (r != saved) {
      complain(std::string("Cannot write ") + svgname + ": " + strerror(errno));
      return 2;
    }
  }
  std::string report = cmdhas(line, planasjson)
                           ? planjson(shownas(songname), path, song, rec, result, opt)
                           : plantext(shownas(songname), path, song, rec, result, opt);
  if (print(report) != 0) {
    return 2;
  }
  return planclean(result) ? 0 : 1;
}

int check(const cmdline &line) {
  const char *path = line.operands.empty() ? recordfile : line.operands[0].c_str();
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

const std::vector<command> commands = {
    {"show", 0, 1, nullptr, 0, {{"--help", false}}, show},
    {"export", 0, 1, nullptr, 0, {{"--help", false}}, exportrecord},
    {"import", 1, 2, "TEXT", 1, {{"--help", false}}, import},
    {"new",
     0,
     1,
     nullptr,
     0,
     {{"--help", false}, {"--scale", true}, {"--notes", true}, {"--distances", true}},
     makenew},
    {"fit",
     1,
     2,
     "SONG.mid",
     1,
     {{"--help", false}, {"--transpose", true}, {"--channel", true}},
     fit},
    {"plan",
     1,
     2,
     "SONG.mid",
     1,
     {{"--help", false},
      {"--transpose", true},
      {"--channel", true},
      {"--fold", false},
      {"--min-repeat", true},
      {"--increment", true},
      {"--mm", true},
      {"--svg", true},
      {"--json", false}},
     plan},
    {"check", 0, 1, nullptr, 0, {{"--help", false}}, check},
};

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    return cmdusage(program, "no command given");
  }
  std::string first = argv[1];
  if (first == "--help" || first == "-h" || first == "--version") {
    if (argc > 2) {
      return cmdusage(program, std::string("extra operand '") + argv[2] + "'");
    }
    return first == "--version" ? cmdversion(program) : cmdhelp(program, usage);
  }
  for (const command &c : commands) {
    if (first != c.name) {
      continue;
    }
    cmdline line;
    std::string error;
    std::string prefix = std::string(c.name) + ": ";
    if (!parsecmdline(argc - 2, argv + 2, c.options, &line, &error)) {
      return cmdusage(program, prefix + error);
    }
    if (cmdhas(line, helpoption)) {
      return cmdhelp(program, usage);
    }
    int n = static_cast<int>(line.operands.size());
    if (n < c.least) {
      return cmdusage(program, prefix + "missing " + c.operand + " operand");
    }
    if (n > c.most) {
      return cmdusage(program, prefix + "extra operand '" + line.operands[c.most] + "'");
    }
    // "-" is standard input, which a record is never read from or written
    // to: a file of that name is "./-".
    if (n > c.record && line.operands[c.record] == "-") {
      return cmdusage(program, prefix +
                                   "the record must be a file, not standard input "
                                   "or output ('-'); ./- names a file called -");
    }
    return c.run(line);
  }
  if (first.size() > 1 && first[0] == '-') {
    return cmdusage(program, "unknown option '" + first + "'");
  }
  return cmdusage(program, "unknown command '" + first + "'");
}
