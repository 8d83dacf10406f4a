/*
 * Builds the small strings that reports are put together from. Fractions are worked out in whole
 * numbers of midiwide, without floating point, and rounded before they are split into parts, so
 * that a carry reaches the larger part. The functions share no state.
 */
#include "reporttext.h"

#include <cstdarg>
#include <cstdio>

std::string line(const char *format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

std::string signedsemitones(int t) {
  return t > 0 ? "+" + std::to_string(t) : std::to_string(t);
}

std::string notewithnumber(int note) {
  return notename(note) + " (" + std::to_string(note) + ")";
}

std::string attime(bool barknown, uint64_t bar, uint64_t beat, uint64_t ms) {
  std::string out = barknown ? number(bar) + ":" + number(beat) + ", " : "";
  return out + number(ms / 1000) + line(".%03u s", unsigned(ms % 1000));
}

// Adding half the scale before dividing rounds halves up: for 1235, 1000 and 2 places, (247000 +
// 1000) / 2000 is 124, giving "1.24".
std::string decimals(midiwide n, midiwide scale, int places) {
  midiwide unit = 1;
  for (int i = 0; i < places; i++) {
    unit *= 10;
  }
  midiwide v = (2 * n * unit + scale) / (2 * scale);
  std::string frac = number(v % unit);
  frac.insert(0, size_t(places) - frac.size(), '0');
  return number(v / unit) + (places > 0 ? "." + frac : "");
}

std::string hms(midiwide us) {
  // Rounded first, so 59600000 us becomes 60 s and prints as 0:01:00.
  midiwide s = (us + 500000) / 1000000;
  return number(s / 3600) + line(":%02u:%02u", unsigned(s / 60 % 60), unsigned(s % 60));
}

std::string textutf8(const std::string &name) {
  // The least code point of a sequence of 1 to 4 bytes, below which it is
  // an overlong form.
  static const uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
  std::string out;
  size_t i = 0;
  while (i < name.size()) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    int more = c < 0x80                ? 0
               : c >= 0xc0 && c < 0xe0 ? 1
               : c >= 0xe0 && c < 0xf0 ? 2
               : c >= 0xf0 && c < 0xf8 ? 3
                                       : -1;
    bool ok = more >= 0 && i + size_t(more) < name.size();
    uint32_t code = 0;
    if (ok) {
      // The mask keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 bytes to follow.
      code = more == 0 ? c : c & (0x3fu >> more);
      for (int j = 1; ok && j <= more; j++) {
        unsigned char b = static_cast<unsigned char>(name[i + size_t(j)]);
        ok = (b & 0xc0) == 0x80;
        code = code << 6 | (b & 0x3fu);
      }
    }
    ok = ok && code >= least[more] && (code >= 0x20 || code == '\t') && code != 0x7f &&
         code != 0xfffe && code != 0xffff && (code < 0xd800 || code > 0xdfff) &&
         code <= 0x10ffff;
    if (ok) {
      out.append(name, i, size_t(more) + 1);
      i += size_t(more) + 1;
    } else {
      out += '?';
      // Skips one byte, not the whole sequence, so valid text right after a bad lead byte is kept.
      i++;
    }
  }
  return out;
}
