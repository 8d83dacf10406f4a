// rollini set: the named settings changed in one command, each value in the
// editor's range, with its unit where it has one.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "messages.h"
#include "midi.h"
#include "record.h"
#include "recordedit.h"
#include "recordtext.h"
#include "units.h"

namespace {

enum { setmm };
const std::vector<cmdoption> options = {mmoption};

// One KEY=VALUE of the command line, read.
struct assignment {
  int field;  // in textfields()
  std::string text;
  bool isnote;
  int64_t value;  // a note's, or once converted
  typedvalue typed;
};

const char *unitword(valuekind kind) {
  switch (kind) {
    case timevalue:
    case incrementvalue:
      return " us";
    case carriagevalue:
    case rollervalue:
      return " steps";
    case plainvalue:
      break;
  }
  return "";
}

// The value of a field as "set" reports it: "300 steps", "64 (E4)"; without
// its unit, "300".
std::string shown(const textfield &f, int64_t v, bool unit = true) {
  std::string out = convertedtext(v) + (unit ? unitword(kindof(*f.field)) : "");
  if (f.field == &holefields[notefield] && v >= 0 && v < midinotes) {
    out += " (" + notename(int(v)) + ")";
  }
  return out;
}

int set(int argc, char **argv) {
  cmdline line;
  int status;
  if (!takecommandline(argc, argv, options,
                       {1, 1 + 2 * holecount + settingcount, "KEY=VALUE", 0}, &line,
                       &status)) {
    return status;
  }
  auto wrong = [](const std::string &what) { return commandusage("set", what); };
  planscale mm;
  if (!takemm(line, setmm, "set", &mm)) {
    return 2;
  }
  // The first operand is the record unless it holds an "=".
  size_t first = line.operands[0].find('=') == std::string::npos ? 1 : 0;
  const char *path = first == 1 ? line.operands[0].c_str() : recordfile;
  if (first == line.operands.size()) {
    return wrong("missing KEY=VALUE operand");
  }
  std::vector<assignment> given;
  std::vector<bool> seen(textfields().size());
  for (size_t i = first; i < line.operands.size(); i++) {
    const std::string &op = line.operands[i];
    size_t eq = op.find('=');
    if (eq == std::string::npos) {
      return wrong("'" + op + "' is no KEY=VALUE (only the first operand may be FILE)");
    }
    std::string key = op.substr(0, eq);
    int field = findtextfield(key);
    if (field < 0) {
      return wrong("unknown key '" + key + "' (rollini(1) lists them, section KEYS)");
    }
    if (seen[size_t(field)]) {
      return wrong(key + " is given twice");
    }
    seen[size_t(field)] = true;
    const textfield &f = textfields()[size_t(field)];
    assignment a{field, op.substr(eq + 1), f.field == &holefields[notefield], 0, {}};
    std::string why;
    if (a.isnote) {
      int note;
      int64_t number;
      if (parsenote(a.text, &note)) {
        a.value = note;
      } else if (cmdnumber(a.text, -(int64_t{1} << 40), int64_t{1} << 40, &number)) {
        a.value = number;
      } else {
        return wrong("bad note '" + a.text + "' for " + key +
                     " (a number, or a name from C-1 to G9 such as F#4 or Bb3)");
      }
    } else if (!readtyped(a.text, kindof(*f.field), key, &a.typed, &why)) {
      return wrong(why);
    }
    given.push_back(a);
  }

  unsigned char rec[recordsize];
  recordedit edit;
  std::string message;
  if (editbegin(path, program, editrecord, true, rec, &edit, &message) != 0) {
    complain(message);
    return 1;
  }
  // The sizes as the lock holds them: a calibrate may have saved new ones
  // until it was taken.
  machinesizes sizes;
  sizesfile sizesat;
  if (!loadsizesof(path, &sizes, &sizesat)) {
    return 2;
  }
  sizes = withmm(sizes, mm);

  unsigned char was[recordsize];
  memcpy(was, rec, sizeof was);
  // The roller steps a speed is converted with: as set here, else the
  // record's; so the speeds come last.
  int64_t steps = longat(rec, rollersteps);
  bool refused = false;
  std::string report, warnings;
  for (int pass = 0; pass < 2; pass++) {
    for (assignment &a : given) {
      const textfield &f = textfields()[size_t(a.field)];
      if (a.isnote ? pass == 1 : needsrollersteps(a.typed) != (pass == 1)) {
        continue;
      }
      std::string why, rounded;
      if (!a.isnote &&
          !convertvalue(a.typed, kindof(*f.field), sizes, sizesat.path.c_str(), steps,
                        &a.value, &rounded, &why)) {
        complain("set: " + f.key + " " + why);
        refused = true;
        continue;
      }
      if (!rounded.empty()) {
        warnings += "set: warning: " + f.key + " " + rounded + "\n";
      }
      bool converted = !a.isnote && (a.typed.unit != unitnone || a.typed.places != 0);
      std::string as = f.key + " " + a.text +
                       (converted ? " (" + shown(f, a.value) + ")" : std::string());
      std::string fault;
      if (!editoraccepts(*f.field, a.value)) {
        fault = as + ": Valid range : " + f.field->range + " inclusive";
      } else {
        fault = unheld(f, a.value, as);
      }
      if (!fault.empty()) {
        complain("set: " + fault);
        refused = true;
        continue;
      }
      if (f.field->offset == rollersteps) {
        steps = a.value;
      }
    }
  }
  if (refused) {
    return 2;  // nothing written
  }
  complain(warnings);
  for (const assignment &a : given) {
    const textfield &f = textfields()[size_t(a.field)];
    int64_t before = shownvalue(*f.field, f.hole, rec);
    report += std::string(path) + ": " + f.key + " " +
              (before == a.value ? shown(f, a.value) + ", unchanged"
                                 : shown(f, before, false) + " -> " + shown(f, a.value));
    if (!a.isnote && (a.typed.unit != unitnone || a.typed.places != 0)) {
      report += " (" + a.text + ")";
    }
    report += "\n";
  }
  for (const assignment &a : given) {
    const textfield &f = textfields()[size_t(a.field)];
    setshown(*f.field, f.hole, a.value, rec);
  }
  status = editsave(edit, rec, &message);
  complain(message);
  if (status != 0) {
    return status;
  }
  if (print(report) != 0) {
    return 1;
  }
  return changechecked(path, was, sizes, rec, sizes);
}

}  // namespace

extern const command setcommand = {
    "set", "set [FILE] KEY=VALUE ... [--mm C,R]\n",
    "  set     changes the settings named, each KEY one of the text's, in one\n"
    "          save: a value in the range the editor accepts, a time in us\n"
    "          (the default), ms or s, a position or rollersteps in steps, mm\n"
    "          or in, incrementtime also as the paper's speed in mm/s or as\n"
    "          tempoN; lengths need the machine's sizes (calibrate, or --mm\n"
    "          for one run); on any refusal nothing is written; exit 1 when\n"
    "          check finds a slip the change made\n",
    set};
