// rollini: the setup record "roll.ini" as text. Shows it at a glance, exports
// it as "key = value" lines, imports such lines back into the record, and
// writes a first record for a new machine.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "inifile.h"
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

bool readtext(const char *name, std::string *text) {
  bool isstdin = strcmp(name, "-") == 0;
  FILE *in = isstdin ? stdin : fopen(name, "rb");
  if (in == nullptr) {
    return false;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, in)) > 0) {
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

int import(const char *textname, const char *path) {
  std::string text;
  if (!readtext(textname, &text)) {
    fprintf(stderr, "Cannot read %s\n", textname);
    return 1;
  }
  std::vector<textvalue> values;
  std::vector<textnote> notes;
  bool ok = parsetext(text, &values, &notes);
  const char *shown = strcmp(textname, "-") == 0 ? "stdin" : textname;
  printnotes(shown, notes);
  if (!ok) {
    fprintf(stderr, "%s not updated\n", path);
    return 1;
  }

  unsigned char rec[recordsize];
  bool complete = values.size() == textfields().size();
  loadresult r = loadrecord(path, rec);
  bool missing = r == loadunreadable && errno == ENOENT;
  if (missing && complete) {
    // The text sets every byte of the record: it makes a new file.
    memset(rec, 0, sizeof rec);
    apply(shown, values, rec);
    if (!createrecord(path, rec)) {
      fprintf(stderr, "Cannot update %s\n", path);
      return 1;
    }
    return 0;
  }
  if (r != loadok) {
    loadfailed(path, r);
    if (missing) {
      fprintf(stderr, "%s sets %zu of the %zu keys; a new %s needs them all\n", shown,
              values.size(), textfields().size(), path);
    }
    return 1;
  }
  apply(shown, values, rec);
  if (!saverecord(path, rec)) {
    fprintf(stderr, "Cannot update %s\n", path);
    return 1;
  }
  return 0;
}

int newrecord(const char *path) {
  unsigned char rec[recordsize];
  defaultrecord(rec);
  if (!createrecord(path, rec)) {
    if (errno == EEXIST) {
      fprintf(stderr, "%s already exists\n", path);
    } else {
      fprintf(stderr, "Cannot create %s: %s\n", path, strerror(errno));
    }
    return 1;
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
