// rollini set: the named settings changed in one command, each value in the
// editor's range, with its unit where it has one; or how the machine's
// rolls play, in its sizes file.
#include <cstdint>
#include <string>
#include <vector>

#include "command.h"
#include "messages.h"
#include "midi.h"
#include "record.h"
#include "recordedit.h"
#include "recordtext.h"
#include "sizes.h"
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

// The values of the sizes file's keys played on the record rec at path, its
// sizes and their file as loaded, under the record's lock: each checked
// against the record (a pedal's hole among those in use, the two pedals'
// apart), then saved whole. Returns the status.
int setsizes(const char *path, const unsigned char *rec, machinesizes sizes,
             const sizesfile &file,
             const std::vector<std::pair<const sizesetting *, int>> &played) {
  std::string report;
  const char *name = file.path.c_str();
  auto shown = [](const sizesetting &k, int v) {
    return k.form == sizehole && v == 0 ? std::string("none") : sizesettingtext(k, v);
  };
  bool refused = false;
  machinesizes before = sizes;
  for (const auto &p : played) {
    sizes.*(p.first->value) = p.second;
  }
  for (const auto &p : played) {
    const sizesetting &k = *p.first;
    int v = p.second;
    if (k.form == sizehole && v > holesinuse(rec)) {
      complain("set: " + std::string(k.key) + " " + std::to_string(v) + ": past the " +
               std::to_string(holesinuse(rec)) + " holes in use of " + path);
      refused = true;
    } else if (k.form == sizehole && v != 0 && sizes.sustainhole == sizes.softhole) {
      complain("set: " + std::string(k.key) + " " + std::to_string(v) +
               ": the hole of the other pedal too");
      refused = true;
    }
    int was = before.*(k.value);
    report +=
        std::string(name) + ": " + k.key + " " +
        (was == v ? shown(k, v) + ", unchanged" : shown(k, was) + " -> " + shown(k, v)) +
        "\n";
  }
  if (refused) {
    return 2;  // nothing written
  }
  std::string why = whynosavesizes(file);
  if (!why.empty()) {
    complain(cannotupdate(name, why));
    return 1;
  }
  int stopsignal;
  saveresult r = savesizes(file, sizes, filetarget(path).c_str(), &stopsignal);
  std::string message;
  int status = saveended(r, stopsignal, name, &message);
  complain(message);
  return status != 0 ? status : print(report);
}

int set(int argc, char **argv) {
  cmdline line;
  int status;
  if (!takecommandline(argc, argv, options,
                       {1, 1 + 2 * holecount + settingcount, "KEY=VALUE", 0}, &line,
                       &status)) {
    return status;
  }
  auto wrong = [](const std::string &what) {
    return cmdusage(program, std::string("set: ") + what);
  };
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
  // The sizes file's keys given, and their values.
  std::vector<std::pair<const sizesetting *, int>> played;
  for (size_t i = first; i < line.operands.size(); i++) {
    const std::string &op = line.operands[i];
    size_t eq = op.find('=');
    if (eq == std::string::npos) {
      return wrong("'" + op + "' is no KEY=VALUE (only the first operand may be FILE)");
    }
    std::string key = op.substr(0, eq);
    int field = findtextfield(key);
    const sizesetting *k = field < 0 ? sizesettingnamed(key) : nullptr;
    if (k != nullptr) {
      int v;
      std::string why;
      if (!readsizesetting(*k, op.substr(eq + 1), &v, &why)) {
        return wrong(key + " " + why);
      }
      for (const auto &p : played) {
        if (p.first == k) {
          return wrong(key + " is given twice");
        }
      }
      played.push_back({k, v});
      continue;
    }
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
  if (!played.empty() && !given.empty()) {
    return wrong(std::string(played[0].first->key) +
                 " is a key of the sizes file, saved apart from the record: give it in "
                 "a set of its own");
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
  if (!played.empty()) {
    return setsizes(path, rec, sizes, sizesat, played);
  }
  sizes = withmm(sizes, mm);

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
  return print(report);
}

}  // namespace

extern const command setcommand = {
    "set", "set [FILE] KEY=VALUE ... [--mm C,R]\n",
    "  set     changes the settings named, each KEY one of the text's, in one\n"
    "          save: a value in the range the editor accepts, a time in us\n"
    "          (the default), ms or s, a position or rollersteps in steps or\n"
    "          mm, incrementtime also as the paper's speed in mm/s; mm need\n"
    "          the machine's sizes (calibrate, or --mm for one run); on any\n"
    "          refusal nothing is written; held=yes, sustainhole=H and\n"
    "          softhole=H, how the rolls play, go into the sizes file\n",
    set};
