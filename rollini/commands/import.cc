// rollini import: "key = value" lines read back into the record.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "messages.h"
#include "record.h"
#include "recordedit.h"
#include "recordfile.h"
#include "recordtext.h"
#include "units.h"

namespace {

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

void printnotes(const char *textname, const std::vector<textnote> &notes) {
  for (const textnote &n : notes) {
    fprintf(stderr, "%s: %s:%d: %s%s\n", program, textname, n.line,
            n.warning ? "warning: " : "", n.text.c_str());
  }
}

enum { importmm };
const std::vector<cmdoption> options = {mmoption};

int import(int argc, char **argv) {
  cmdline line;
  int status;
  if (!takecommandline(argc, argv, options, {1, 2, "TEXT", 1}, &line, &status)) {
    return status;
  }
  planscale mm;
  if (!takemm(line, importmm, "import", &mm)) {
    return 2;
  }
  const char *textname = line.operands[0].c_str();
  const char *path = recordoperand(line, 1);
  textunits units;
  sizesfile sizes;
  auto readsizes = [&]() {
    if (!loadsizesof(path, &units.sizes, &sizes)) {
      return false;
    }
    units.sizes = withmm(units.sizes, mm);
    units.sizesname = sizes.path.c_str();
    return true;
  };
  if (!readsizes()) {
    return 2;
  }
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
    ok = parsetext(text, &values, &notes, units);
  }
  if (!ok) {
    printnotes(shown, notes);
    complain(std::string(path) + " not updated");
    return 1;
  }

  // The text is read before the lock is taken, so the lock is held only for
  // the load and the save. A text that sets every byte of the record makes a
  // new file where there is none.
  bool complete = values.size() == textfields().size();
  unsigned char rec[recordsize];
  recordedit edit;
  std::string message;
  if (editbegin(path, program, complete ? editormake : editrecord, true, rec, &edit,
                &message) != 0) {
    complain(message);
    if (edit.missing) {
      complain(std::string(shown) + " sets " + std::to_string(values.size()) +
               " of the " + std::to_string(textfields().size()) + " keys; a new " + path +
               " needs them all");
    }
    return 1;
  }
  if (!edit.exists) {
    memset(rec, 0, sizeof rec);
  }
  // Read again with the sizes as the lock holds them: a calibrate may have
  // saved new ones until it was taken. The text read first told only
  // whether it sets every key and found its faults early.
  if (!readsizes()) {
    return 2;
  }
  values.clear();
  notes.clear();
  ok = parsetext(text, &values, &notes, units);
  printnotes(shown, notes);
  if (!ok) {
    complain(std::string(path) + " not updated");
    return 1;
  }
  unsigned char was[recordsize];
  memcpy(was, rec, sizeof was);
  notes.clear();
  if (!resolvetext(&values, rec, &notes, units)) {
    printnotes(shown, notes);
    complain(std::string(path) + " not updated");
    return 1;
  }
  printnotes(shown, notes);
  applytext(values, rec);
  std::vector<textnote> warnings;
  warntext(values, rec, &warnings);
  printnotes(shown, warnings);
  status = editsave(edit, rec, &message);
  complain(message);
  if (status != 0) {
    return status;
  }
  return changechecked(path, edit.exists ? was : nullptr, units.sizes, rec, units.sizes,
                       true);
}

}  // namespace

extern const command importcommand = {
    "import", "import TEXT [FILE] [--mm C,R]\n",
    "  import  reads the lines export writes from TEXT (\"-\" for standard\n"
    "          input) and saves FILE; keys left out keep their values in\n"
    "          FILE; a note may be a name (note.1 = F#4), a value may carry\n"
    "          its unit (15ms, 6mm, 0.25in, 35.56mm/s, tempo70); on any\n"
    "          error nothing is written; exit 1 when check finds a slip the\n"
    "          import made, the record saved\n",
    import};
