/*
 * Turns the text of a sizes file into a machinesizes and back, and keeps that file beside the
 * record it belongs to. On the way in, loadsizes takes the path from sizespath and passes the text
 * to parsesizes, which finds each key in one of three tables and gives the value to that table's
 * reader. On the way out, savesizes writes what sizestext makes of the nonzero values. The
 * sizesfile that loadsizes fills says whether a save creates or replaces, so a load must come
 * before whynosavesizes and savesizes. Lengths and accelerations are whole numbers of 10^-9 units,
 * so decimals survive the round trip exactly.
 */
#include "sizes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "beside.h"
#include "lock.h"
#include "ownlink.h"
#include "record.h"
#include "regularfile.h"
#include "samefile.h"
#include "textwords.h"

namespace {

const char ini[] = ".ini";

// "carriagemm, rollermm, ... or rolleraccel": the keys in the file's order.
std::string keynames() {
  std::string out;
  // Here i runs through the three tables laid end to end. setting and ramp are negative while i is
  // still in an earlier table, so the tests below must keep this order. parsesizes numbers its
  // seton array the same way.
  const int count = sizekeycount + sizesettingcount + rampkeycount;
  for (int i = 0; i < count; i++) {
    const int setting = i - sizekeycount, ramp = setting - sizesettingcount;
    out += (i == 0           ? ""
            : i + 1 == count ? " or "
                             : ", ") +
           std::string(i < sizekeycount ? sizekeys[i].key
                       : ramp < 0       ? sizesettings[setting].key
                                        : rampkeys[ramp].key);
  }
  return out;
}

// A decimal number as readmm reads it, up to most, in 10^-9 of its unit.
mmread readdecimal(const std::string &text, uint64_t most, uint64_t *v) {
  // scale shrinks tenfold with each decimal: for "0.05" it is 10^8 at the 0 and 10^7 at the 5,
  // which gives 50,000,000.
  uint64_t whole = 0, frac = 0, scale = picometres;
  size_t i = 0;
  int digits = 0;
  bool past = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++, digits++) {
    whole = whole * 10 + uint64_t(text[i] - '0');
    // Holding whole at most + 1 keeps a long run of digits from overflowing. The scan goes on all
    // the same, so that "99999999x" is reported as malformed and not as too large.
    if (whole > most) {
      past = true;
      whole = most + 1;
    }
  }
  if (i < text.size() && text[i] == '.') {
    int places = 0;
    for (i++; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++, digits++) {
      // A tenth decimal is refused, not rounded, even when it is a 0: the result could not hold
      // it.
      if (++places > 9) {
        return mmbad;
      }
      scale /= 10;
      frac += uint64_t(text[i] - '0') * scale;
    }
  }
  // digits counts both sides of the point, so "5." and ".5" are numbers but "." and an empty text
  // are not. A sign, a blank or a unit left over also ends here, so callers strip units first.
  if (digits == 0 || i != text.size()) {
    return mmbad;
  }
  uint64_t value = whole * picometres + frac;
  // The whole part alone does not settle the limit: with most at 10, "10.5" passes the test in the
  // loop and is caught here.
  if (past || value > most * picometres) {
    return mmpast;
  }
  // Zero has a result of its own, with *v left unset, because some keys take it and others refuse
  // it.
  if (value == 0) {
    return mmzero;
  }
  *v = value;
  return mmok;
}

// The text of a sizes file into *s; false with why ("roll.mm:2: ..."). Until
// a line has one of the keys the text may be any file's (roll.mm a symbolic
// link to another): a fault there says that it is no sizes file, quoting
// nothing of it.
bool parsesizes(const std::string &text, const std::string &name, machinesizes *s,
                std::string *why) {
  *s = machinesizes{};
  // The line on which each key was set. Lines count from 1, so 0 means not yet.
  int seton[sizekeycount + sizesettingcount + rampkeycount] = {};
  bool sizesfile = false;
  size_t at = 0;
  int line = 1;
  // Takes line by reference: a message names the line that is current when bad is called, which
  // the check after the loop relies on.
  auto bad = [&](const std::string &what) {
    *why = name + ":" + std::to_string(line) + ": " + what;
    return false;
  };
  // line goes up in the loop header, so blank and comment lines, which leave by continue, are
  // counted too.
  for (; at < text.size(); line++) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string l = trimblanks(text.substr(at, end - at));
    at = end + 1;
    if (l.empty() || l[0] == '#') {
      continue;
    }
    size_t eq = l.find('=');
    // Without a "=" eq is npos and the key is the whole line. A bare known key thus still marks
    // the text as a sizes file and gets the more exact message below.
    std::string key = trimblanks(l.substr(0, eq));
    std::string value =
        eq == std::string::npos ? std::string() : trimblanks(l.substr(eq + 1));
    const sizekey *k = sizekeynamed(key);
    const sizesetting *o = k == nullptr ? sizesettingnamed(key) : nullptr;
    const rampkey *r = rampkeynamed(key);
    if (k == nullptr && o == nullptr && r == nullptr && !sizesfile) {
      return bad("not a sizes file: each line is \"key = value\" with a key of " +
                 keynames());
    }
    // From here on a fault may quote the text.
    sizesfile = true;
    if (eq == std::string::npos) {
      return bad("expected \"key = value\", found " + quoted(l));
    }
    if (k == nullptr && o == nullptr && r == nullptr) {
      return bad("unknown key " + quoted(key) + " (" + keynames() + ")");
    }
    // A pointer's distance from the start of its table is its index there; the sizes of the tables
    // before it are added.
    int &first = seton[k != nullptr   ? k - sizekeys
                       : o != nullptr ? sizekeycount + (o - sizesettings)
                                      : sizekeycount + sizesettingcount + (r - rampkeys)];
    if (first != 0) {
      return bad(key + " is already set on line " + std::to_string(first));
    }
    first = line;
    std::string fault;
    // The table entry's member pointer says which field of *s takes the value. Fields set by
    // earlier lines stay set when a later line fails, so the caller must discard *s.
    if (k != nullptr   ? !readsize(*k, value, &((*s).*(k->size)), &fault)
        : o != nullptr ? !readsizesetting(*o, value, &((*s).*(o->value)), &fault)
                       : !readramp(*r, value, &((*s).*(r->ramp)), &fault)) {
      return bad(key + " " + fault);
    }
  }
  // An acceleration in mm/s^2 turns into steps with its motor's step size.
  for (int i = 0; i < rampkeycount; i++) {
    // This waits for the last line because the step's size may stand below the acceleration that
    // needs it. line goes back to the acceleration's own, so the message points there.
    const rampkey &r = rampkeys[i];
    const sizeramp &ramp = (*s).*(r.ramp);
    const char *size = r.roller ? rollerkey : carriagekey;
    if (r.accel && ramp.mm && ramp.accel != 0 &&
        (r.roller ? s->roller : s->carriage) == 0) {
      line = seton[sizekeycount + sizesettingcount + i];
      return bad(std::string(r.key) + " in mm/s^2 needs " + size + ", the size of a " +
                 (r.roller ? "roller" : "carriage") +
                 " step, in the file (or give it in " + "steps/s^2)");
    }
  }
  return true;
}

// A whole number of microseconds, from 0 to releasemaxus, "us" after it or
// not (blanks between).
bool readus(const std::string &text, uint64_t *us) {
  std::string n = text;
  const std::string unit = "us";
  // The unit is cut only when something stands before it; "us" alone stays and fails the digit
  // test.
  if (n.size() > unit.size() &&
      n.compare(n.size() - unit.size(), unit.size(), unit) == 0) {
    n = trimblanks(n.substr(0, n.size() - unit.size()));
  }
  // Ten digits always fit stoull, so it cannot throw, and the digit test keeps out the signs and
  // blanks it would accept. A value past the limit is still stored in *us, which counts only when
  // true is returned.
  if (n.empty() || n.size() > 10 ||
      n.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *us = std::stoull(n);
  return *us <= releasemaxus;
}

}  // namespace

// The match is exact, case included. The pointer leads into the table itself, which parsesizes
// needs to work out an index.
const sizekey *sizekeynamed(const std::string &key) {
  for (const sizekey &k : sizekeys) {
    if (key == k.key) {
      return &k;
    }
  }
  return nullptr;
}

// Writes a form that readsize takes back, such as "8000us" or "low". "mm" follows only for the
// keys marked length, the only ones for which readsize strips it.
std::string sizevaluetext(const sizekey &k, uint64_t v) {
  switch (k.form) {
    case sizepin:
      return std::to_string(v);
    case sizelevel:
      return v != 0 ? "low" : "high";
    case sizeus:
      return std::to_string(v) + "us";
    case sizemm:
      break;
  }
  return mmtext(v) + (k.length ? "mm" : "");
}

std::string punchlinetext(const machinesizes &s) {
  if (s.punchline == 0) {
    return "no punch line";
  }
  return "pin " + std::to_string(s.punchline) + ", active " +
         (s.punchlow != 0 ? "low" : "high") + ", release time " +
         std::to_string(s.releaseus) + " us";
}

std::string sizespath(const char *record) {
  std::string name = record;
  size_t slash = name.rfind('/');
  size_t base = slash == std::string::npos ? 0 : slash + 1;
  // sizeof counts the closing null, hence the 1. "roll.ini" gives "roll.mm", while "dir.ini/roll"
  // only gains an ending: "dir.ini/roll.mm".
  const size_t n = sizeof ini - 1;
  if (name.size() >= base + n && name.compare(name.size() - n, n, ini) == 0) {
    name.erase(name.size() - n);
  }
  return name + ".mm";
}

mmread readmm(const std::string &text, uint64_t *pm) {
  return readdecimal(text, sizemaxmm, pm);
}

// Expects a text that readmm has refused, and reads it again to learn why.
std::string mmfault(const std::string &text) {
  uint64_t pm;
  mmread r = readmm(text, &pm);
  // readmm knows no signs, so "-5" comes back as malformed. When the rest is a number, the message
  // says that the size must be above 0 instead.
  if (r == mmbad && !text.empty() && text[0] == '-' &&
      readmm(text.substr(1), &pm) != mmbad) {
    r = mmzero;
  }
  switch (r) {
    case mmzero:
      return text + ": a size must be above 0";
    case mmpast:
      return text + ": at most " + std::to_string(sizemaxmm) + " mm";
    default:
      break;
  }
  return quoted(text) + ": not millimetres (such as 0.05, with at most nine decimals)";
}

std::string mmtext(uint64_t pm) {
  std::string whole = std::to_string(pm / picometres);
  std::string frac = std::to_string(pm % picometres);
  // The remainder loses its leading zeros as a number and needs them back: 50,000,000 becomes
  // "050000000", then "0.05" once the closing zeros are gone.
  frac.insert(0, 9 - frac.size(), '0');
  while (!frac.empty() && frac.back() == '0') {
    frac.pop_back();
  }
  return frac.empty() ? whole : whole + "." + frac;
}

// What *pm holds depends on the key's form: a pin number, 1 for low and 0 for high, microseconds,
// or 10^-9 mm.
bool readsize(const sizekey &k, const std::string &text, uint64_t *pm, std::string *why) {
  switch (k.form) {
    case sizepin:
      // Compared as text, so "01" and "+1" are refused and stoull sees only these four.
      for (const char *pin : {"1", "14", "16", "17"}) {
        if (text == pin) {
          *pm = std::stoull(text);
          return true;
        }
      }
      *why =
          quoted(text) + ": not an output pin of the control register (1, 14, 16 or 17)";
      return false;
    case sizelevel:
      if (text == "high" || text == "low") {
        *pm = text == "low" ? 1 : 0;
        return true;
      }
      *why = quoted(text) + ": neither high nor low";
      return false;
    case sizeus:
      if (readus(text, pm)) {
        return true;
      }
      *why = quoted(text) + ": not a time in microseconds from 0 to " +
             std::to_string(releasemaxus) + " (such as 8000 or 8000us)";
      return false;
    case sizemm:
      break;
  }
  std::string number = text;
  const std::string mm = "mm";
  if (k.length && number.size() > mm.size() &&
      number.compare(number.size() - mm.size(), mm.size(), mm) == 0) {
    number = trimblanks(number.substr(0, number.size() - mm.size()));
  }
  uint64_t v;
  mmread r = readmm(number, &v);
  // readmm leaves v unset for a zero, so 0 is stored by hand, and only for keys that allow it.
  if (r == mmok || (r == mmzero && k.zero)) {
    *pm = r == mmok ? v : 0;
    return true;
  }
  // Tells "-5", a number below the range, from "-x", which is no number; each has its own message.
  bool negative = r == mmbad && !number.empty() && number[0] == '-' &&
                  readmm(number.substr(1), &v) != mmbad;
  if (negative && k.zero) {
    *why = number + ": a length must be 0 or above";
  } else if (r == mmbad && !negative && k.length) {
    *why = quoted(text) +
           ": not millimetres (such as 300 or 300mm, with at most nine decimals)";
  } else {
    *why = mmfault(number);
  }
  return false;
}

const sizesetting *sizesettingnamed(const std::string &key) {
  for (const sizesetting &k : sizesettings) {
    if (key == k.key) {
      return &k;
    }
  }
  return nullptr;
}

const rampkey *rampkeynamed(const std::string &key) {
  for (const rampkey &k : rampkeys) {
    if (key == k.key) {
      return &k;
    }
  }
  return nullptr;
}

bool readsizesetting(const sizesetting &k, const std::string &text, int *v,
                     std::string *why) {
  if (k.form == sizeyesno) {
    if (text == "yes" || text == "no") {
      *v = text == "yes" ? 1 : 0;
      return true;
    }
    *why = quoted(text) + ": yes or no";
    return false;
  }
  int n = 0;
  bool digits = !text.empty() && text.size() <= 3;
  for (char c : text) {
    digits = digits && c >= '0' && c <= '9';
    n = 10 * n + (c - '0');
  }
  // The limit is the tables' 128 holes, not the record's count of holes in use: 128 passes, 129
  // does not.
  if (digits && n <= holecount) {
    *v = n;
    return true;
  }
  *why = quoted(text) + ": a hole's number, 1 to " + std::to_string(holecount) +
         " (0 for none)";
  return false;
}

std::string sizesettingtext(const sizesetting &k, int v) {
  return k.form == sizeyesno ? (v != 0 ? "yes" : "no") : std::to_string(v);
}

namespace {

// The units of an acceleration as they may be written, each with the one
// it is: mm/s^2 or not.
const struct {
  const char *text;
  bool mm;
} accelunits[] = {
    {"mm/s^2", true}, {"mm/s2", true}, {"steps/s^2", false}, {"steps/s2", false}};

// text without the unit it ends with (and the blanks before it), true in
// *found; text as it is when it ends with none.
std::string withoutunit(const std::string &text, const char *unit, bool *found) {
  // A text that is nothing but the unit comes back empty with *found true, and readramp then
  // refuses it as no number.
  size_t n = strlen(unit);
  *found = text.size() >= n && text.compare(text.size() - n, n, unit) == 0;
  return *found ? trimblanks(text.substr(0, text.size() - n)) : text;
}

}  // namespace

bool readramp(const rampkey &k, const std::string &text, sizeramp *r, std::string *why) {
  bool mm = false, found = false;
  std::string number = text;
  if (k.accel) {
    for (const auto &u : accelunits) {
      // The first unit that fits ends the search. With none, mm stays false, so a bare number
      // counts as steps/s^2.
      if (!found) {
        number = withoutunit(text, u.text, &found);
        mm = found && u.mm;
      }
    }
  } else {
    number = withoutunit(text, "us", &found);
  }
  const char *unit = !k.accel ? " us" : mm ? " mm/s^2" : " steps/s^2";
  // A lone "-" is left to the malformed message further down.
  if (!number.empty() && number[0] == '-' && number.size() > 1) {
    *why = number + (k.accel ? ": an acceleration" : ": a step time") +
           " must be 0 or above";
    return false;
  }
  uint64_t v = 0;
  // Starts as mmbad, so a step time that fails the length or digit test needs no branch of its
  // own.
  mmread read = mmbad;
  if (k.accel) {
    read = readdecimal(number, rampmaxaccel, &v);
  } else if (!number.empty() && number.size() <= 10 &&
             number.find_first_not_of("0123456789") == std::string::npos) {
    v = std::stoull(number);
    read = v > rampmaxus ? mmpast : v == 0 ? mmzero : mmok;
  }
  if (read == mmpast) {
    *why =
        number + ": at most " + std::to_string(k.accel ? rampmaxaccel : rampmaxus) + unit;
    return false;
  }
  if (read == mmbad) {
    *why =
        quoted(text) +
        (k.accel ? ": not an acceleration (such as 1000steps/s^2 or 28.2mm/s^2, with at "
                   "most nine decimals)"
                 : ": not a step time in microseconds (such as 3000 or 3000us)");
    return false;
  }
  // A sizeramp holds both an acceleration and a start time, so only the key's own part is written;
  // the other may come from another line. A zero acceleration clears mm and so never calls for a
  // step size.
  if (k.accel) {
    r->accel = read == mmok ? v : 0;
    r->mm = read == mmok && mm;
  } else {
    r->startus = read == mmok ? v : 0;
  }
  return true;
}

// The acceleration is written in the unit it was given in, not converted, so one in mm/s^2 follows
// a later change of the step's size.
std::string ramptext(const rampkey &k, const sizeramp &r) {
  if (!k.accel) {
    return std::to_string(r.startus) + "us";
  }
  return mmtext(r.accel) + (r.mm ? "mm/s^2" : "steps/s^2");
}

std::string rampwords(const rampkey &k, const sizeramp &r) {
  if (!k.accel) {
    return std::to_string(r.startus) + " us";
  }
  return mmtext(r.accel) + (r.mm ? " mm/s^2" : " steps/s^2");
}

// The result is in steps/s^2: 28.2 mm/s^2 with a step of 0.05 mm is 28,200,000,000 / 50,000,000 =
// 564. It is 0 when no acceleration is set, or when one in mm has no step size to divide by.
double sizesaccel(const machinesizes &s, bool roller) {
  const sizeramp &r = roller ? s.rollerramp : s.carriageramp;
  uint64_t size = roller ? s.roller : s.carriage;
  if (r.accel == 0 || (r.mm && size == 0)) {
    return 0;
  }
  // 10^-9 mm/s^2 over 10^-9 mm a step, or 10^-9 steps/s^2.
  return double(r.accel) / (r.mm ? double(size) : double(picometres));
}

std::string sizestext(const machinesizes &s, const char *record) {
  // The record's last name only, and of a long one its first 180 bytes (cut
  // before a character, not in it): the text stays under the record's size,
  // which a left temporary of it may have at most (see lockrecord).
  const char *slash = strrchr(record, '/');
  std::string name = slash != nullptr ? slash + 1 : record;
  const size_t longname = 180;
  if (name.size() > longname) {
    size_t cut = longname;
    // Bytes of the form 10xxxxxx continue a UTF-8 character. If one fills bytes 179 to 181, cut
    // moves from 180 to 179 and the character is dropped whole.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80) {
      cut--;
    }
    name = name.substr(0, cut) + "...";
  }
  // One line: a control character in the name (a newline above all, after
  // which the rest would be read as a key) is written as "?".
  for (char &c : name) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and every
    // accented letter would turn into "?".
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      c = '?';
    }
  }
  std::string out =
      "# The sizes of the machine of " + name + ", in millimetres (rollini calibrate)\n";
  for (const sizekey &k : sizekeys) {
    uint64_t pm = s.*(k.size);
    // A zero is left out, and on reading the field keeps what machinesizes{} gives it.
    if (pm != 0) {
      out += std::string(k.key) + " = " + sizevaluetext(k, pm) + "\n";
    }
  }
  std::string plays;
  for (const sizesetting &k : sizesettings) {
    int v = s.*(k.value);
    if (v != 0) {
      plays += std::string(k.key) + " = " + sizesettingtext(k, v) + "\n";
    }
  }
  // The heading is written only when lines follow it; parsesizes skips it as a comment.
  if (!plays.empty()) {
    out += "# How its rolls play (rollini set)\n" + plays;
  }
  std::string ramps;
  for (const rampkey &k : rampkeys) {
    const sizeramp &r = s.*(k.ramp);
    if ((k.accel ? r.accel : r.startus) != 0) {
      ramps += std::string(k.key) + " = " + ramptext(k, r) + "\n";
    }
  }
  if (!ramps.empty()) {
    out += "# The motors' ramps (rollini set)\n" + ramps;
  }
  return out;
}

sizesresult loadsizes(const char *record, machinesizes *s, sizesfile *f,
                      std::string *why) {
  *s = machinesizes{};
  f->path = sizespath(record);
  f->exists = false;
  f->stamp = filestamp{};
  const char *path = f->path.c_str();
  std::string lock = lockpath(record), text;
  struct stat fst;
  besideresult r = readbeside(path,
                              {{record, std::string("the record ") + record + " itself"},
                               {lock, "the record's lock file " + lock}},
                              sizeslimit, &text, &fst, why);
  // A missing file is no error: exists stays false, and savesizes will create the file.
  if (r == besidenone) {
    return sizesok;
  }
  if (r == besidebad) {
    return sizesbad;
  }
  auto bad = [why](const std::string &what) {
    *why = what;
    return sizesbad;
  };
  if (text.size() > sizeslimit) {
    return bad(f->path + " is longer than " + std::to_string(sizeslimit) +
               " bytes: not a sizes file");
  }
  // Clears what the lines before the fault had set, so no caller works with half a file.
  if (!parsesizes(text, f->path, s, why)) {
    *s = machinesizes{};
    return sizesbad;
  }
  f->exists = true;
  // Taken from the file as read; savesizes passes it on so that a file changed since then is not
  // replaced.
  f->stamp = {fst.st_dev,  fst.st_ino,  fst.st_size,
              fst.st_mtim, fst.st_ctim, fst.st_nlink};
  return sizesok;
}

std::string whynosavesizes(const sizesfile &f) {
  // Asked even when there is no file yet, since a link can stand at the name all the same. The
  // later checks need an existing file.
  std::string foreign = foreignlink(f.path.c_str());
  if (!foreign.empty()) {
    return f.path + " is " + foreign;
  }
  if (!f.exists) {
    return std::string();
  }
  std::string target = filetarget(f.path.c_str());
  // Replacing by rename needs write permission on the folder, not on the file, so a read-only file
  // has to be refused here. AT_EACCESS asks for the effective user, not the real one.
  if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    return f.path + " is not writable: " + strerror(errno);
  }
  if (f.stamp.links > 1) {
    return f.path + " has " + std::to_string(f.stamp.links) +
           " hard links; saving replaces it, which would leave the others with the old "
           "sizes";
  }
  return std::string();
}

saveresult savesizes(const sizesfile &f, const machinesizes &s, const char *record,
                     int *stopsignal) {
  std::string text = sizestext(s, record);
  const unsigned char *data = reinterpret_cast<const unsigned char *>(text.data());
  if (!f.exists) {
    // Root's new sizes file is the record's owner's, as a save of the record
    // keeps it: that user's own calibrate can replace it.
    struct stat rec;
    // When the record cannot be looked at, no owner is passed on and the save still goes ahead.
    bool owned = stat(record, &rec) == 0;
    saveresult r = createfile(f.path.c_str(), data, text.size(), stopsignal,
                              locktemporary, owned ? &rec : nullptr);
    // The file was absent at the load, so finding one now is reported as a change and not as a
    // failed save.
    if (r == savefailed && errno == EEXIST) {
      return savechanged;  // made meanwhile by a program that takes no lock
    }
    return r;
  }
  return savefile(f.path.c_str(), data, text.size(), &f.stamp, stopsignal, locktemporary);
}
