#include "units.h"

#include "reporttext.h"

bool planparsemm(const char *text, planscale *mm) {
  uint64_t value[2];
  const char *p = text;
  for (int i = 0; i < 2; i++) {
    uint64_t whole = 0, frac = 0, scale = picometres;
    int digits = 0, places = 0;
    for (; *p >= '0' && *p <= '9'; p++, digits++) {
      whole = whole * 10 + uint64_t(*p - '0');
      if (whole > planmaxmm) {
        return false;
      }
    }
    if (*p == '.') {
      for (p++; *p >= '0' && *p <= '9'; p++, digits++, places++) {
        if (places == 9) {
          return false;
        }
        scale /= 10;
        frac += uint64_t(*p - '0') * scale;
      }
    }
    value[i] = whole * picometres + frac;
    if (digits == 0 || value[i] == 0 || value[i] > planmaxmm * picometres ||
        *p != (i == 0 ? ',' : '\0')) {
      return false;
    }
    p++;
  }
  mm->given = true;
  mm->carriage = value[0];
  mm->roller = value[1];
  return true;
}

std::string planmm(uint64_t pm) {
  std::string whole = number(pm / picometres);
  std::string frac = number(pm % picometres);
  frac.insert(0, 9 - frac.size(), '0');
  while (!frac.empty() && frac.back() == '0') {
    frac.pop_back();
  }
  return frac.empty() ? whole : whole + "." + frac;
}
