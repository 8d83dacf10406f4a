/*
 * Moves the setup record to and from "key = value" lines by way of one table of fields, built on
 * first use. Reading goes in stages: parsetext turns lines into values without a record,
 * resolvetext converts the speeds it left pending once a record is loaded, applytext stores the
 * values, and warntext compares them with the editor's ranges. Each value carries its index into
 * the table and its line, so that the later stages can still name both in a note. Errors are
 * collected as notes, so one run can report several bad lines.
 */
#include "recordtext.h"

#include <cstdio>

#include "midi.h"
#include "record.h"
#include "textwords.h"

namespace {

// The entries point into settings and holefields rather than copy them. The order here is the
// order of the exported lines and fixes the indexes that findtextfield returns.
std::vector<textfield> makefields() {
  std::vector<textfield> f;
  for (const setting &s : settings) {
    f.push_back({s.key, &s, 0});
  }
  for (int k = 1; k <= holecount; k++) {
    for (const setting &h : holefields) {
      f.push_back({std::string(h.key) + "." + std::to_string(k), &h, k});
    }
  }
  return f;
}

// A decimal integer with an optional sign, nothing else. Magnitudes far past
// any field are held at a bound that still fails every field's range.
bool parsevalue(const std::string &s, int64_t *value) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    i++;
  }
  if (i == s.size()) {
    return false;
  }
  int64_t magnitude = 0;
  for (; i < s.size(); i++) {
    if (s[i] < '0' || s[i] > '9') {
      return false;
    }
    magnitude = magnitude * 10 + (s[i] - '0');
    // Holding the magnitude after each digit keeps the next step at 10 x 2^40 + 9 at most, far
    // inside int64_t, while the loop goes on and still refuses a later character that is no digit.
    if (magnitude > (int64_t{1} << 40)) {
      magnitude = int64_t{1} << 40;
    }
  }
  *value = negative ? -magnitude : magnitude;
  return true;
}

// How much of a key or value from the text a message shows.
const size_t shownchars = 20;

// A number from the text as a message shows it: a long one cut.
std::string brief(const std::string &s) {
  return s.size() > shownchars ? s.substr(0, shownchars) + "..." : s;
}

// Whether value v, read from number on line (converted: from a unit or a
// decimal), fits f; else the error goes into notes.
bool fits(const textfield &f, int64_t v, const std::string &number, bool converted,
          int line, std::vector<textnote> *notes) {
  // Writes to notes directly and not through parsetext's error, so a caller must clear its own ok
  // when this returns false.
  std::string as = converted ? " (" + convertedtext(v) + ")" : "";
  std::string fault = unheld(f, v, f.key + " " + brief(number) + as);
  if (!fault.empty()) {
    notes->push_back({line, false, fault});
  }
  return fault.empty();
}

}  // namespace

const std::vector<textfield> &textfields() {
  // Built once and not changed after, so references to entries and the indexes kept in textvalue
  // stay good.
  static const std::vector<textfield> fields = makefields();
  return fields;
}

int findtextfield(const std::string &key) {
  const std::vector<textfield> &f = textfields();
  for (size_t i = 0; i < f.size(); i++) {
    if (f[i].key == key) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool cutshort(const textfield &f) {
  return fieldaddress(*f.field, f.hole) + f.field->width > recordsize;
}

std::string unheld(const textfield &f, int64_t v, const std::string &shown) {
  int64_t lowest = storablemin(*f.field), highest = storablemax(*f.field);
  if (v < lowest || v > highest) {
    return shown + " does not fit the record, which holds " + std::to_string(lowest) +
           " to " + std::to_string(highest);
  }
  // Clearing the low byte rounds down, for negative values too. For 1000 the neighbours named are
  // 768 and 1024; the upper one is left out when it would pass the field's highest value.
  if (cutshort(f) && (v & 0xFF) != 0) {
    int64_t below = v & ~int64_t{0xFF};
    std::string nearest = std::to_string(below);
    if (below + 0x100 <= highest) {
      nearest += " or " + std::to_string(below + 0x100);
    }
    return shown +
           ": the record keeps only the upper three bytes of this distance, so its "
           "lowest byte must be 0 (a multiple of 256, such as " +
           nearest + ")";
  }
  return std::string();
}

std::string exporttext(const unsigned char *rec) {
  std::string out =
      "# roll.ini as text (rollini export). port and channel as the editor shows\n"
      "# them; all 128 holes, of which holes 1 to count are in use.\n";
  for (const textfield &f : textfields()) {
    out += f.key + " = " + std::to_string(shownvalue(*f.field, f.hole, rec)) + "\n";
  }
  return out;
}

bool parsetext(const std::string &text, std::vector<textvalue> *values,
               std::vector<textnote> *notes, const textunits &units) {
  // Lines count from 1, which leaves 0 free to mean not set yet.
  std::vector<int> seton(textfields().size(), 0);  // line that set each field
  bool ok = true;
  auto error = [&](int line, const std::string &what) {
    notes->push_back({line, false, what});
    ok = false;
  };
  size_t at = 0;
  for (int line = 1; at < text.size(); line++) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string s = trimblanks(text.substr(at, end - at));
    // A last line without a newline puts at past the end of the text, which ends the loop.
    at = end + 1;
    if (s.empty() || s[0] == '#') {
      continue;
    }
    size_t eq = s.find('=');
    if (eq == std::string::npos) {
      error(line, "expected \"key = value\", found " + quoted(s));
      continue;
    }
    std::string key = trimblanks(s.substr(0, eq));
    std::string number = trimblanks(s.substr(eq + 1));
    int field = findtextfield(key);
    if (field < 0) {
      error(line, "unknown key " + quoted(key));
      continue;
    }
    const textfield &f = textfields()[field];
    if (seton[field] != 0) {
      error(line, f.key + " is already set on line " + std::to_string(seton[field]));
      continue;
    }
    // Marked before the value is read, so a second line for the key is reported as a repeat even
    // when the first one's value was bad.
    seton[field] = line;
    int64_t v;
    int note;
    bool isnote = f.field == &holefields[notefield];
    if (isnote) {
      // What parsenote refuses may still be a plain number. It then goes to fits, whose message
      // gives the range the record holds.
      if (parsenote(number, &note)) {
        v = note;
      } else if (!parsevalue(number, &v)) {
        error(line, "bad note " + quoted(number) + " for " + f.key +
                        " (a number, or a name from C-1 to G9 such as F#4 or Bb3)");
        continue;
      }
      if (fits(f, v, number, false, line, notes)) {
        values->push_back({field, v, line, false, typedvalue{}});
      } else {
        ok = false;
      }
      continue;
    }
    valuekind kind = kindof(*f.field);
    typedvalue typed;
    std::string why, rounded;
    if (!readtyped(number, kind, f.key, &typed, &why)) {
      error(line, why);
      continue;
    }
    // The 0 is a placeholder that has not been checked against the field; resolvetext replaces it
    // and makes that check.
    if (needsrollersteps(typed)) {
      values->push_back({field, 0, line, true, typed});
      continue;
    }
    // The 0 is the count of roller steps, which convertvalue reads for speeds alone, and those
    // were put aside above.
    if (!convertvalue(typed, kind, units.sizes, units.sizesname, 0, &v, &rounded, &why)) {
      error(line, f.key + " " + why);
      continue;
    }
    if (!rounded.empty()) {
      notes->push_back({line, true, f.key + " " + rounded});
    }
    if (!fits(f, v, number, typed.unit != unitnone || typed.places != 0, line, notes)) {
      ok = false;
      continue;
    }
    values->push_back({field, v, line, false, typed});
  }
  return ok;
}

bool resolvetext(std::vector<textvalue> *values, const unsigned char *rec,
                 std::vector<textnote> *notes, const textunits &units) {
  int64_t steps = longat(rec, rollersteps);
  // The whole list is searched before anything is converted, so a speed may stand on a line above
  // the rollersteps it depends on.
  for (const textvalue &v : *values) {
    if (textfields()[v.field].field->offset == rollersteps && !v.pending) {
      steps = v.value;
    }
  }
  bool ok = true;
  for (textvalue &v : *values) {
    if (!v.pending) {
      continue;
    }
    const textfield &f = textfields()[v.field];
    std::string why, rounded;
    if (!convertvalue(v.typed, kindof(*f.field), units.sizes, units.sizesname, steps,
                      &v.value, &rounded, &why)) {
      notes->push_back({v.line, false, f.key + " " + why});
      ok = false;
      continue;
    }
    if (!rounded.empty()) {
      notes->push_back({v.line, true, f.key + " " + rounded});
    }
    // A value that fails here or in the conversion stays pending, and the loop goes on to report
    // the others.
    if (!fits(f, v.value, v.typed.text, true, v.line, notes)) {
      ok = false;
      continue;
    }
    v.pending = false;
  }
  return ok;
}

// Does not look at pending, so it belongs after a resolvetext that returned true: a speed not yet
// converted would be stored as its placeholder 0.
void applytext(const std::vector<textvalue> &values, unsigned char *rec) {
  for (const textvalue &v : values) {
    const textfield &f = textfields()[v.field];
    setshown(*f.field, f.hole, v.value, rec);
  }
}

void warntext(const std::vector<textvalue> &values, const unsigned char *rec,
              std::vector<textnote> *notes) {
  for (const textvalue &v : values) {
    const textfield &f = textfields()[v.field];
    // The count comes from the record after applytext, so holes that the same text brings into use
    // are checked as well.
    if (f.hole > holesinuse(rec)) {
      continue;  // not in use
    }
    if (!editoraccepts(*f.field, v.value)) {
      notes->push_back({v.line, true,
                        f.key + " " + std::to_string(v.value) + " is outside " +
                            f.field->range +
                            ", which the editor accepts; stored anyway"});
    }
  }
}
