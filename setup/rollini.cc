// rollini: the setup record "roll.ini" as text. Shows it at a glance, exports
// it as "key = value" lines, imports such lines back into the record, and
// writes a first record for a new machine.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "inifile.h"
#include "lock.h"
#include "record.h"
#include "rollinidefault.h"
#include "rollinishow.h"
#include "rollinitext.h"

namespace {

const char defaultfile[] = "roll.ini";

const char usage[] =
    "Usage: rollini show [FILE]\n"
    "       rollini export [FILE]\n"
    "       rollini import TEXT [FILE]\n"
    "       rollini new [FILE]\n"
    "\n"
    "Shows, exports, imports or creates FILE (default roll.ini), the 670-byte\n"
    "setup record of the roll-punching machine.\n"
    "\n"
    "  show    every setting with the editor's labels, then the holes in use;\n"
    "          values outside the ranges the editor accepts are marked\n"
    "  export  the whole record as \"key = value\" lines on standard output\n"
    "  import  reads such lines from TEXT (\"-\" for standard input) and saves\n"
    "          FILE; keys left out keep their values in FILE; on any error\n"
    "          nothing is written\n"
    "  new     writes a record with the defaults; never replaces a file\n"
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
  return usageerror();
}
