/*
 * Reads values typed with decimals and units and converts them to the whole units of the record's
 * fields, and turns stored steps back into millimetres, speeds and tempos. kindof sorts a field
 * into a kind, readtyped splits the text by the units of that kind into digits, places and unit,
 * and convertvalue scales the result by the machine's sizes. Values stay exact fractions of
 * midiwide integers until one rounding at the end. Functions that can fail return false, and those
 * with a why argument put the message there.
 */
#include "units.h"

#include <algorithm>
#include <cstring>

#include "record.h"
#include "reporttext.h"
#include "textwords.h"

namespace {

const int maxplaces = 9;
// With 9 decimals the digits of a typed value can reach 10^21, more than 64 bits hold, which is
// why they are kept as midiwide.
const midiwide wholelimit = 1000000000000;  // 10^12 before the point
const int64_t heldat = int64_t{1} << 40;    // past every field

midiwide tenpower(int n) {
  midiwide p = 1;
  while (n-- > 0) {
    p *= 10;
  }
  return p;
}

bool isblank(char c) {
  return c == ' ' || c == '\t';
}

struct unitword {
  const char *word;
  valueunit unit;
};

// The units each kind takes, the default first.
const unitword timeunits[] = {{"us", unitus}, {"ms", unitms}, {"s", unitsec}};
// The word "tempoN" is here for the list of units in messages; readtyped does not match it as a
// suffix.
const unitword incrementunits[] = {{"us", unitus},
                                   {"ms", unitms},
                                   {"s", unitsec},
                                   {"mm/s", unitmmps},
                                   {"tempoN", unittempo}};
const unitword stepunits[] = {{"steps", unitsteps}, {"mm", unitmm}, {"in", unitin}};

// A tempo's number comes after its word.
const char tempoword[] = "tempo";

const uint64_t inchpicometres = 25400000000;  // 25.4 mm

struct unitlist {
  const unitword *words;
  size_t count;
};

// A plain value gets an empty list, so loops over it do nothing, but words must not be read while
// count is 0.
unitlist unitsfor(valuekind kind) {
  switch (kind) {
    case timevalue:
      return {timeunits, sizeof timeunits / sizeof timeunits[0]};
    case incrementvalue:
      return {incrementunits, sizeof incrementunits / sizeof incrementunits[0]};
    case carriagevalue:
    case rollervalue:
      return {stepunits, sizeof stepunits / sizeof stepunits[0]};
    case plainvalue:
      break;
  }
  return {nullptr, 0};
}

// "1.773" for a positive n / d.
std::string exact(midiwide n, midiwide d) {
  return decimals(n, d, 3);
}

const char *stepsname(valuekind kind) {
  return kind == carriagevalue ? "carriage steps" : "roller steps";
}

std::string unknownsize(const typedvalue &v, const char *key, const char *what,
                        const char *option, const char *sizesname) {
  return v.text + " needs " + key + ", the millimetres of " + what + ", which " +
         sizesname + " does not give (rollini calibrate " + option +
         ", or --mm C,R for one run)";
}

}  // namespace

// On false *mm is left as it was. The result is stored last, after text has been read for the last
// time, so both may be the same string.
bool inchesasmm(const std::string &text, std::string *mm) {
  size_t end = text.size();
  if (end < 2 || text.compare(end - 2, 2, "in") != 0) {
    return false;
  }
  end -= 2;
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) {
    end--;
  }
  std::string typed = text.substr(0, end);
  size_t point = typed.find('.');
  std::string whole = typed.substr(0, point);
  std::string frac = point == std::string::npos ? "" : typed.substr(point + 1);
  std::string digits = whole + frac;
  if (digits.empty() || whole.size() > 12 || frac.size() > 9 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  // whole.frac inches are (whole frac) x 254 / 10^(decimals + 1) mm: the
  // digits times 254, by hand, the point one place further left.
  std::string product(digits.size() + 3, '0');
  // Long multiplication from the last digit. Three more digits are enough because 254 is below
  // 1000. For "0.5in" the digits 05 give 01270, and with the point two places from the right that
  // is 12.7.
  unsigned carry = 0;
  for (size_t i = 0; i < product.size(); i++) {
    unsigned d = i < digits.size() ? unsigned(digits[digits.size() - 1 - i] - '0') : 0;
    unsigned v = d * 254 + carry;
    product[product.size() - 1 - i] = char('0' + v % 10);
    carry = v / 10;
  }
  size_t places = frac.size() + 1;
  std::string out = product.substr(0, product.size() - places);
  // Keeps at least one digit before the point, so zero comes out as "0".
  out.erase(0, std::min(out.find_first_not_of('0'), out.size() - 1));
  out += "." + product.substr(product.size() - places);
  // The point stops this search, so zeros of the whole part stay: "50in" goes from 1270.0 to
  // "1270." and then to "1270".
  out.erase(out.find_last_not_of('0') + 1);
  if (out.back() == '.') {
    out.pop_back();
  }
  *mm = out;
  return true;
}

bool planparsemm(const char *text, planscale *mm) {
  std::string s = text;
  size_t comma = s.find(',');
  uint64_t c, r;
  if (comma == std::string::npos) {
    return false;
  }
  std::string cm = s.substr(0, comma), rm = s.substr(comma + 1);
  // The result can be ignored: text that is not in inches stays unchanged and goes to readmm as
  // millimetres. The caller's *mm is written once both halves are good.
  inchesasmm(cm, &cm);
  inchesasmm(rm, &rm);
  if (readmm(cm, &c) != mmok || readmm(rm, &r) != mmok) {
    return false;
  }
  mm->given = true;
  mm->carriage = c;
  mm->roller = r;
  return true;
}

std::string planmm(uint64_t pm) {
  return mmtext(pm);
}

machinesizes withmm(const machinesizes &file, const planscale &mm) {
  machinesizes s = file;
  if (mm.given) {
    s.carriage = mm.carriage;
    s.roller = mm.roller;
  }
  return s;
}

// Goes by offset, so a field that is not listed here is plain and takes neither decimals nor a
// unit.
valuekind kindof(const setting &s) {
  switch (s.offset) {
    case baseline:
    case carriagelimit:
    case holedistance:
      return carriagevalue;
    case rollersteps:
      return rollervalue;
    case incrementtime:
      return incrementvalue;
    case carriagesteptime:
    case rollersteptime:
    case punchtime:
      return timevalue;
  }
  return plainvalue;
}

std::string unitsof(valuekind kind) {
  unitlist l = unitsfor(kind);
  std::string out;
  for (size_t i = 0; i < l.count; i++) {
    // For a time this builds "us, ms or s", to which the return adds "; none is us".
    out += (i == 0             ? ""
            : i + 1 == l.count ? " or "
                               : ", ") +
           std::string(l.words[i].word);
  }
  return l.count == 0 ? out : out + "; none is " + l.words[0].word;
}

// Takes the parts in order: for an increment the word tempo, then sign, digits, decimals, blanks
// and unit. It needs no sizes, so an unknown size comes up later, in convertvalue.
bool readtyped(const std::string &text, valuekind kind, const std::string &key,
               typedvalue *v, std::string *why) {
  *v = typedvalue{};
  v->text = text;
  size_t i = 0;
  bool tempo = kind == incrementvalue && text.compare(0, 5, tempoword) == 0;
  if (tempo) {
    for (i = 5; i < text.size() && isblank(text[i]); i++) {
    }
  }
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    v->negative = text[i] == '-';
    i++;
  }
  // Counts digits on both sides of the point, so ".5" and "5." are numbers and "." is not.
  int digits = 0;
  midiwide whole = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++, digits++) {
    whole = whole * 10 + midiwide(text[i] - '0');
    if (whole > wholelimit) {
      v->huge = true;
      whole = wholelimit;
    }
  }
  midiwide frac = 0;
  // For a plain value the point is left over as the word below and ends in the bad number message.
  if (kind != plainvalue && i < text.size() && text[i] == '.') {
    for (i++; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++, digits++) {
      if (++v->places > maxplaces) {
        *why = key + " " + quoted(text) + ": more than " + std::to_string(maxplaces) +
               " decimals";
        return false;
      }
      frac = frac * 10 + midiwide(text[i] - '0');
    }
  }
  if (digits == 0) {
    *why = "bad number " + quoted(text) + " for " + key;
    return false;
  }
  // The value is digits / 10^places: "6.50" gives 650 with 2 places.
  v->digits = whole * tenpower(v->places) + frac;
  while (i < text.size() && isblank(text[i])) {
    i++;
  }
  std::string word = text.substr(i);
  if (tempo) {
    v->unit = unittempo;
    if (word.empty()) {
      return true;
    }
    *why = "bad number " + quoted(text) + " for " + key;
    return false;
  }
  if (word.empty()) {
    return true;
  }
  unitlist l = unitsfor(kind);
  for (size_t k = 0; k < l.count; k++) {
    if (word == l.words[k].word && l.words[k].unit != unittempo) {
      v->unit = l.words[k].unit;
      return true;
    }
  }
  // A rest that starts with a letter is taken for a mistyped unit and answered with the list of
  // units; anything else makes it a bad number.
  bool letter = (word[0] >= 'a' && word[0] <= 'z') || (word[0] >= 'A' && word[0] <= 'Z');
  if (kind == plainvalue || !letter) {
    *why = "bad number " + quoted(text) + " for " + key;
  } else {
    *why = key + " " + quoted(text) + ": unknown unit " + quoted(word) + " (" +
           unitsof(kind) + ")";
  }
  return false;
}

bool convertvalue(const typedvalue &v, valuekind kind, const machinesizes &sizes,
                  const char *sizesname, int64_t rollerstepcount, int64_t *value,
                  std::string *note, std::string *why) {
  note->clear();
  // The value is n / d of the field's unit.
  midiwide n = v.digits, d = tenpower(v.places);
  const char *what = kind == plainvalue                            ? ""
                     : kind == timevalue || kind == incrementvalue ? "us"
                                                                   : stepsname(kind);
  switch (v.unit) {
    case unitnone:
    case unitus:
    case unitsteps:
      break;
    case unitms:
      n *= 1000;
      break;
    case unitsec:
      n *= 1000000;
      break;
    case unitmm:
    case unitin: {
      uint64_t pm = kind == carriagevalue ? sizes.carriage : sizes.roller;
      if (pm == 0) {
        *why = kind == carriagevalue ? unknownsize(v, carriagekey, "a carriage step",
                                                   "--carriage STEPS,MM", sizesname)
                                     : unknownsize(v, rollerkey, "a roller step",
                                                   "--roller STEPS,MM", sizesname);
        return false;
      }
      // With a step of 25000000 pm, "6.5mm" gives 65 x 10^9 over 10 x 25000000, which is 260
      // steps.
      n *= v.unit == unitin ? inchpicometres : picometres;
      d *= pm;
      break;
    }
    case unitmmps:
    case unittempo: {
      if (sizes.roller == 0) {
        *why = unknownsize(v, rollerkey, "a roller step", "--roller STEPS,MM", sizesname);
        return false;
      }
      // The digits become a factor of the divisor below, so 0 must not get past here.
      if (v.digits == 0 || v.negative) {
        *why = v.text + ": a paper speed must be above 0";
        return false;
      }
      if (rollerstepcount < 1) {
        *why = v.text + " needs rollersteps of at least 1, not " +
               std::to_string(rollerstepcount);
        return false;
      }
      // An increment of rollersteps x roller mm at speed mm/s lasts
      // rollersteps x pm x 10^places / (1000 x digits) us; tempo N is
      // N x 0.508 mm/s, so at tempo digits / 10^places it lasts
      // rollersteps x pm x 10^places / (508 x digits) us.
      midiwide speed = v.digits;
      // d still holds 10^places here, so n has to be set before d is replaced. Two steps of
      // 100000000 pm at 20mm/s give 200000000 / 20000, or 10000 us.
      n = midiwide(uint64_t(rollerstepcount)) * sizes.roller * d;
      d = (v.unit == unittempo ? 508 : 1000) * speed;
      what = "us an increment";
      break;
    }
  }
  // The digits were cut at wholelimit, so no quotient is worked out; the bound goes out with the
  // sign and no rounding note.
  if (v.huge) {
    *value = v.negative ? -heldat : heldat;
    return true;
  }
  // Rounds the magnitude and puts the sign on afterwards, so halves go away from zero: 2.5 becomes
  // 3 and -2.5 becomes -3. The cap comes before the cast, so the result fits int64_t.
  midiwide r = (2 * n + d) / (2 * d);
  if (r > midiwide(heldat)) {
    r = midiwide(heldat);
  }
  *value = v.negative ? -int64_t(r) : int64_t(r);
  midiwide rd = r * d;
  midiwide off = rd > n ? rd - n : n - rd;
  if (r < midiwide(heldat) && roundedoff(off, n)) {
    // rd > n compares magnitudes, so the sign turns the wording round: -2.6 rounded to -3 is
    // "less".
    std::string shown = (v.negative ? "-" : "") + exact(n, d);
    *note = v.text + " is " + shown + " " + what + ", rounded to " +
            std::to_string(*value) + " (" + percentoff(off, n) + " " +
            ((rd > n) != v.negative ? "more" : "less") + ")";
  }
  return true;
}

std::string convertedtext(int64_t v) {
  // A value at the bound may stand for a larger one that was held there, so it is worded as a
  // limit.
  if (v >= heldat || v <= -heldat) {
    return (v > 0 ? "more than " : "less than ") + std::to_string(v);
  }
  return std::to_string(v);
}

// Returns the magnitude of the steps times 10^9 x pm, so lengths typed in different units compare
// exactly: 0.5in and 12.7mm both give 127 x 10^17. The sign is ignored, and with at most 9 places
// no power goes below 0. An unknown pm counts as 1, so that steps still compare with steps.
midiwide carriagefraction(const typedvalue &v, uint64_t pm) {
  // mm: digits / 10^places x 10^9 / pm steps; in: 25.4 times that; steps:
  // digits / 10^places.
  if (v.unit == unitmm) {
    return v.digits * tenpower(18 - v.places);
  }
  if (v.unit == unitin) {
    return v.digits * 254 * tenpower(17 - v.places);
  }
  return v.digits * tenpower(9 - v.places) * (pm == 0 ? 1 : pm);
}

// of must be above 0, since decimals divides by it.
std::string percentoff(midiwide off, midiwide of) {
  return decimals(100 * off, of, 1) + " %";
}

std::string steplength(int64_t steps, uint64_t pm, int places) {
  // Negating as unsigned also works for the lowest int64_t, whose magnitude has no signed form.
  uint64_t magnitude = steps < 0 ? uint64_t(0) - uint64_t(steps) : uint64_t(steps);
  std::string text = decimals(midiwide(magnitude) * pm, picometres, places);
  // A small negative length that rounds to zero is shown without a minus sign.
  bool zero = text.find_first_not_of("0.") == std::string::npos;
  return (steps < 0 && !zero ? "-" : "") + text;
}

// us must be above 0 and the steps not negative, as both are cast to unsigned. Two steps of
// 100000000 pm in 10000 us give 200000000 / 10000000, or "20.00".
std::string speedmmps(int64_t rollerstepcount, uint64_t pm, int64_t us) {
  // rollersteps x pm / 10^9 mm in us / 10^6 s.
  return decimals(midiwide(uint64_t(rollerstepcount)) * pm, midiwide(1000) * uint64_t(us),
                  2);
}

// Has the same limits on its arguments as speedmmps. The example there gives 200000000 / 5080000,
// or "39.4".
std::string speedtempo(int64_t rollerstepcount, uint64_t pm, int64_t us) {
  // Tempo N is N x 0.508 mm/s.
  return decimals(midiwide(uint64_t(rollerstepcount)) * pm, midiwide(508) * uint64_t(us),
                  1);
}
