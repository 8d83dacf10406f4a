// rollini set: the named settings changed in one command, each value in the
// editor's range, with its unit where it has one; and the punch's line,
// how the machine's rolls play and the motors' ramps, which the sizes file
// beside the record keeps.
#include <algorithm>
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
#include "sizes.h"
#include "units.h"

namespace {

enum { setmm };
const std::vector<cmdoption> options = {mmoption};

// One ramp's KEY=VALUE, read: a start as a time (us when converted), an
// acceleration as the sizes file takes it.
struct rampgiven {
  const rampkey *k;
  std::string text;
  typedvalue typed;  // a start
  sizeramp value;    // an acceleration, and a start once converted
};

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

// The punch's keys of the sizes file, which set takes beside the record's.
const char *const punchkeys[] = {punchlinekey, punchactivekey, releasekey};

// One KEY=VALUE of the punch's keys, read.
struct sizeassignment {
  const sizekey *key;
  std::string text;
  uint64_t value;
};

// Reads the value of a punch key: a time as set takes any time (us, ms or s,
// rounded to the microsecond), the rest as the sizes file has them. False
// with why (after "set: ").
bool readpunchkey(const sizekey &k, const std::string &text, uint64_t *value,
                  std::string *note, std::string *why) {
  if (k.form != sizeus) {
    if (!readsize(k, text, value, why)) {
      *why = std::string(k.key) + " " + *why;
      return false;
    }
    return true;
  }
  typedvalue typed;
  int64_t us = 0;
  std::string rounded;
  if (!readtyped(text, timevalue, k.key, &typed, why) ||
      !convertvalue(typed, timevalue, machinesizes(), "", 0, &us, &rounded, why)) {
    return false;
  }
  if (us < 0 || uint64_t(us) > releasemaxus) {
    *why = std::string(k.key) + " " + text + ": Valid range : 0 to 1,000,000,000 us";
    return false;
  }
  if (!rounded.empty()) {
    *note = std::string("set: warning: ") + k.key + " " + rounded + "\n";
  }
  *value = uint64_t(us);
  return true;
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

// The settings of how the rolls play given (played) into the sizes s, each
// checked against the record rec as it is to be saved (a pedal's hole among
// those in use, the two pedals' apart). A refusal is said and sets
// *refused.
machinesizes playedof(const std::vector<std::pair<const sizesetting *, int>> &played,
                      const char *path, const unsigned char *rec, machinesizes s,
                      bool *refused) {
  for (const auto &p : played) {
    s.*(p.first->value) = p.second;
  }
  for (const auto &p : played) {
    const sizesetting &k = *p.first;
    int v = p.second;
    if (k.form == sizehole && v > holesinuse(rec)) {
      complain("set: " + std::string(k.key) + " " + std::to_string(v) + ": past the " +
               std::to_string(holesinuse(rec)) + " holes in use of " + path);
      *refused = true;
    } else if (k.form == sizehole && v != 0 && s.sustainhole == s.softhole) {
      complain("set: " + std::string(k.key) + " " + std::to_string(v) +
               ": the hole of the other pedal too");
      *refused = true;
    }
  }
  return s;
}

// The sizes s with the ramps given: the starts converted to whole us (from
// 0, none, to rampmaxus), the accelerations in mm/s^2 checked against the
// file's own step sizes (f). A refusal is said and sets *refused; a start
// that rounding changes by more than 1 % goes into *warnings.
machinesizes rampsof(std::vector<rampgiven> &ramps, const sizesfile &f,
                     const machinesizes *s, std::string *warnings, bool *refused) {
  machinesizes out = *s;
  for (rampgiven &g : ramps) {
    sizeramp &r = out.*(g.k->ramp);
    const std::string key = g.k->key;
    if (g.k->accel) {
      uint64_t size = g.k->roller ? s->roller : s->carriage;
      if (g.value.mm && g.value.accel != 0 && size == 0) {
        complain("set: " + key + " " + g.text + " needs " +
                 (g.k->roller ? "rollermm, the size of a roller step"
                              : "carriagemm, the size of a carriage step") +
                 ", in " + f.path + " (rollini calibrate), or give it in steps/s^2");
        *refused = true;
      }
      r.accel = g.value.accel;
      r.mm = g.value.mm;
      continue;
    }
    int64_t us;
    std::string rounded, why;
    if (!convertvalue(g.typed, timevalue, *s, f.path.c_str(), 0, &us, &rounded, &why)) {
      complain("set: " + key + " " + why);
      *refused = true;
      continue;
    }
    if (!rounded.empty()) {
      *warnings += "set: warning: " + key + " " + rounded + "\n";
    }
    std::string as = key + " " + g.text +
                     (g.typed.unit != unitnone || g.typed.places != 0
                          ? " (" + convertedtext(us) + " us)"
                          : std::string());
    if (us < 0 || us > int64_t(rampmaxus)) {
      complain("set: " + as + ": " +
               (us < 0 ? "a step time must be 0 or above"
                       : "at most " + std::to_string(rampmaxus) + " us (0 for none)"));
      *refused = true;
      continue;
    }
    r.startus = uint64_t(us);
    g.value.startus = r.startus;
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
  std::vector<sizeassignment> sizesgiven;
  std::vector<bool> seen(textfields().size());
  std::string warnings;
  std::vector<rampgiven> ramps;
  std::vector<bool> rampseen(static_cast<size_t>(rampkeycount));
  // The keys of how the rolls play given, and their values.
  std::vector<std::pair<const sizesetting *, int>> played;
  for (size_t i = first; i < line.operands.size(); i++) {
    const std::string &op = line.operands[i];
    size_t eq = op.find('=');
    if (eq == std::string::npos) {
      return wrong("'" + op + "' is no KEY=VALUE (only the first operand may be FILE)");
    }
    std::string key = op.substr(0, eq);
    const sizekey *punchkey = nullptr;
    for (const char *k : punchkeys) {
      punchkey = key == k ? sizekeynamed(k) : punchkey;
    }
    if (punchkey != nullptr) {
      for (const sizeassignment &a : sizesgiven) {
        if (a.key == punchkey) {
          return wrong(key + " is given twice");
        }
      }
      sizeassignment a{punchkey, op.substr(eq + 1), 0};
      std::string why, note;
      if (!readpunchkey(*punchkey, a.text, &a.value, &note, &why)) {
        return wrong(why);
      }
      warnings += note;
      sizesgiven.push_back(a);
      continue;
    }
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
    const rampkey *rk = rampkeynamed(key);
    if (field < 0 && rk != nullptr) {
      rampgiven g{rk, op.substr(eq + 1), {}, {}};
      std::string why;
      if (rampseen[size_t(rk - rampkeys)]) {
        return wrong(key + " is given twice");
      }
      rampseen[size_t(rk - rampkeys)] = true;
      if (rk->accel ? !readramp(*rk, g.text, &g.value, &why)
                    : !readtyped(g.text, timevalue, key, &g.typed, &why)) {
        return wrong(rk->accel ? key + " " + why : why);
      }
      ramps.push_back(g);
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

  unsigned char rec[recordsize];
  recordedit edit;
  std::string message;
  if (editbegin(path, program, editrecord, true, rec, &edit, &message) != 0) {
    complain(message);
    return 1;
  }
  // The sizes as the lock holds them: a calibrate may have saved new ones
  // until it was taken.
  machinesizes filesizes;
  sizesfile sizesat;
  if (!loadsizesof(path, &filesizes, &sizesat)) {
    return 2;
  }
  machinesizes sizes = withmm(filesizes, mm);

  unsigned char was[recordsize];
  memcpy(was, rec, sizeof was);
  // The roller steps a speed is converted with: as set here, else the
  // record's; so the speeds come last.
  int64_t steps = longat(rec, rollersteps);
  bool refused = false;
  std::string report;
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
  // The ramps, into the sizes as they stay in the file: an acceleration in
  // mm/s^2 needs its motor's step size there.
  machinesizes tofile = rampsof(ramps, sizesat, &filesizes, &warnings, &refused);
  // How the rolls play, checked against the record as it is to be saved.
  unsigned char after[recordsize];
  std::copy(rec, rec + recordsize, after);
  for (const assignment &a : given) {
    const textfield &f = textfields()[size_t(a.field)];
    setshown(*f.field, f.hole, a.value, after);
  }
  tofile = playedof(played, path, after, tofile, &refused);
  if (refused) {
    return 2;  // nothing written
  }
  const bool tosizes = !ramps.empty() || !played.empty() || !sizesgiven.empty();
  std::string why = tosizes ? whynosavesizes(sizesat) : std::string();
  if (!why.empty()) {
    complain(cannotupdate(sizesat.path.c_str(), why));
    return 1;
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
  // The record first, when a setting of it is given, then the sizes: a
  // sizes file that cannot be saved leaves the record's changes, which the
  // lines before its message say.
  if (!given.empty()) {
    status = editsave(edit, rec, &message);
    complain(message);
    if (status != 0) {
      return status;
    }
  }
  if (tosizes) {
    // The punch's keys, as the record's settings are reported: "0 -> 8000 us
    // (8ms)".
    std::string punchreport;
    for (const sizeassignment &a : sizesgiven) {
      uint64_t before = filesizes.*(a.key->size);
      bool known = before != 0 || a.key->zero, time = a.key->form == sizeus;
      auto said = [&a, time](uint64_t v, bool unit) {
        return time ? std::to_string(v) + (unit ? " us" : "") : sizevaluetext(*a.key, v);
      };
      punchreport += sizesat.path + ": " + a.key->key + " " +
                     (before == a.value ? said(a.value, true) + ", unchanged"
                                        : (known ? said(before, false) : "unknown") +
                                              " -> " + said(a.value, true));
      if (time && a.text != std::to_string(a.value)) {
        punchreport += " (" + a.text + ")";
      }
      punchreport += "\n";
      tofile.*(a.key->size) = a.value;
    }
    int stopsignal;
    saveresult r = savesizes(sizesat, tofile, edit.target.c_str(), &stopsignal);
    status = saveended(r, stopsignal, sizesat.path.c_str(), &message);
    if (status != 0) {
      print(report);
      complain(message);
      return status;
    }
    report += punchreport;
    for (const rampgiven &g : ramps) {
      const sizeramp &old = filesizes.*(g.k->ramp), &now = tofile.*(g.k->ramp);
      auto shownramp = [&g](const sizeramp &r) {
        return (g.k->accel ? r.accel : r.startus) == 0 ? std::string("none")
                                                       : rampwords(*g.k, r);
      };
      bool same = shownramp(old) == shownramp(now);
      report += sizesat.path + ": " + g.k->key + " " +
                (same ? shownramp(now) + ", unchanged"
                      : shownramp(old) + " -> " + shownramp(now));
      if (!g.k->accel && (g.typed.unit != unitnone || g.typed.places != 0)) {
        report += " (" + g.text + ")";
      }
      report += "\n";
    }
  }
  for (const auto &p : played) {
    const sizesetting &k = *p.first;
    auto shownsetting = [&k](int v) {
      return k.form == sizehole && v == 0 ? std::string("none") : sizesettingtext(k, v);
    };
    int old = filesizes.*(k.value);
    report += sizesat.path + ": " + k.key + " " +
              (old == p.second ? shownsetting(old) + ", unchanged"
                               : shownsetting(old) + " -> " + shownsetting(p.second)) +
              "\n";
  }
  if (print(report) != 0) {
    return 1;
  }
  return changechecked(path, was, sizes, rec, tosizes ? withmm(tofile, mm) : sizes);
}

}  // namespace

extern const command setcommand = {
    "set", "set [FILE] KEY=VALUE ... [--mm C,R]\n",
    "  set     changes the settings named, each KEY one of the text's, in one\n"
    "          save: a value in the range the editor accepts, a time in us\n"
    "          (the default), ms or s, a position or rollersteps in steps, mm\n"
    "          or in, incrementtime also as the paper's speed in mm/s or as\n"
    "          tempoN; lengths need the machine's sizes (calibrate, or --mm\n"
    "          for one run); the punch's line, the motors' ramps and how the\n"
    "          rolls play into the sizes file: punchline (pin 1, 14, 16 or\n"
    "          17), punchactive (high or low), releasetime; carriagestart,\n"
    "          rollerstart (times, 0 for none), carriageaccel, rolleraccel\n"
    "          (steps/s^2, or mm/s^2 with the step's size); held=yes,\n"
    "          sustainhole=H, softhole=H; on any refusal nothing is written;\n"
    "          exit 1 when check finds a slip the change made\n",
    set};
