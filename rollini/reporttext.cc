#include "reporttext.h"

#include <cstdarg>
#include <cstdio>

std::string number(midiwide n) {
  std::string s;
  do {
    s += char('0' + int(n % 10));
    n /= 10;
  } while (n > 0);
  return std::string(s.rbegin(), s.rend());
}

std::string plural(midiwide n, const char *one, const char *many) {
  return number(n) + " " + (n == 1 ? one : many);
}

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
